// The timeline in the real application: a project whose storyline holds two clips of a video made
// by ffmpeg opens into the editor; the cards show filmstrip pictures and a painted waveform made by
// the real ffmpeg through the page's media base; a click on the ruler moves the playhead there; a
// rubber band drawn across the lane selects both cards, and Escape during a band gives back the
// selection of the press; the toolbar and Ctrl+wheel zoom in, Shift+wheel pans, and the height
// handle's keys grow the card, shrink it to its least height and give it back to the layout.
// Then the edit by pointer and keys: a clip dragged up onto video track 1 and back down into the
// storyline, a card's end trimmed by its edge, Delete on the selection, and undo and redo by key
// taking back each of those as one step; a middle-button drag panning the zoomed lane; and the
// clip menu deleting a clip and detaching an upper clip's sound onto a clip of its own.
// Then the clipboard, groups and gaps: a clip copied with Ctrl+C and pasted at the end with Ctrl+V,
// one duplicated from its menu, another cut from its menu and pasted at the start; two clips
// grouped from the menu into one slab that a click selects whole, opened by a double-click so that a
// member selects alone, closed by Escape, and ungrouped from the slab's menu; with the magnet off a gap inserted from the menu, widened by
// its handle and closed from its menu, all gaps deleted by the toolbar's Close gaps; each edit one
// step that Ctrl+Z takes back. Last the toolbar's Split and Delete, and Q and W removing the parts
// before and after the playhead, and the Clip menu's Freeze Frame holding the frame under the
// playhead as a selected still between the halves of its clip, and Space playing and pausing. Then a media pool card carried onto the timeline: held over it,
// the lane zooms out and shows the file landing, first after the clips, then between them at the
// first clip's end it snaps to, a guide marking that end; the release inserts it there and keeps
// the zoom; Ctrl+Z takes it back; held above the storyline row it goes onto a new video track 1,
// taken back the same way. Last a dissolve between two clips: its halves drawn as blocks at the
// join, a press selecting it and a double-click showing it in the inspector, its inner edge dragged
// to lengthen it (the project file holds the new length) and Ctrl+Z taking that back, its menu
// deleting it, Delete taking it (and not the clips) once it is back, and Ctrl+T adding a dip there.
// Then a clip's speed strip, above its card, dragged to make the clip half as long again: the strip
// reads the slower speed while held, the project file holds it, and Ctrl+Z takes it back. Last two
// detached sounds selected together and moved by dragging one, and Ctrl+Z putting both back; the
// sound of a clip that is only sound dragged below its row onto a new audio track; a detached sound
// dragged onto a row where another sound plays at its time staying on its own row. Then a
// dissolve carried from the Transitions view onto the join of two touching clips: shown there while
// held, added by the release, taken back by Ctrl+Z; a push held there and let go after Escape, and a
// fade dropped in the middle of a clip, add nothing, the second telling where transitions go; a blur
// effect let go just after a clip's end starts there, and a text style adds its text where let go.
// Last a group of two clips: a rubber band over one member picks both; dragged by its slab the group
// moves whole past the clip after it; opened, a member drags alone and stays in the group; a member
// deleted from the open group leaves one clip, which is ungrouped with the group's opacity baked
// into its own, and Ctrl+Z takes each step back. Closed with its members apart, the group is pulled
// together and moved by one drag of its slab, one Ctrl+Z taking it back; a group whose member on
// video track 1 sits over a clip outside it takes that member along. A closed group on track 1 dragged
// up by its slab moves whole onto a new track 2, and one of storyline clips is lifted whole onto track
// 1, each taken back by Ctrl+Z; Enter on a group's key takes the playhead there as a click does. Two
// selected storyline clips dragged by one move as one block, and taken up they are lifted together.
// Then a clip held mid-drag floats at the pointer over the dashed ghost of where it lands, a line at
// the ghost's start and the magnet over the stretch it pulls the clip back; a row for a new track
// stands ready without height and opens when the clip is taken above the storyline; let go on the
// storyline, the clip lands at the ghost while the magnet collapses over the closed stretch.
// Last the lane's own nodes: a muted sound's badge, a gap titled with its length, trim handles titled
// for their side, the track bar of rows that overflow a short timeline, the threat shown on the
// selected card while Delete is pointed at, the same from a card menu's deletes (closing the gap also
// washing the part of an upper clip it would cut), and the toolbar's Text adding a text at the playhead.
// Then empty timeline: the hatch over a stretch where nothing plays closing it on every track, and the
// button of a row that holds nothing closing the row, each taken back by Ctrl+Z; cut words that
// still play marked on their clip's card, and a text's entrance and mirrored exit drawn as strips named by
// their animations: a click on the entrance opens it in the text's Animation tab, and each strip's menu
// removes its animation (the exit's ending the mirror, the entrance's taking the mirrored exit along),
// each taken back by Ctrl+Z.
// Alt with an arrow moves the selected clip a place earlier or later in the project file, undone and
// redone by key, and two selected clips are refused with the notice why; a press on a card dropped by
// Escape before it became a drag moves nothing however far the pointer then walks.
// Last a word cut from the middle of a clip in the transcript: the cut stretch dissolves as a ghost
// inside the card while the tail and the playhead slide left, the tail deleted lets the used space
// glide in after its ghost, and undone twice the clip is laid back together.
// Undoable edits announce themselves quietly, so only the copy's notice is read. Presses go to a point
// of their target that no notice covers (see `pointOn`).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import {
  chooseMenuItem,
  dragAcross,
  makeTestVideo,
  makeToneWithSilence,
  openMenu,
  openProjectCard,
  press,
  projectFolders,
  readPng,
  startDesktop,
  transcriptWordBox,
  uncoveredPoint,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';

let desktop;
let app;
let page;
let walkProject;
let quietProject;
let dissolveProject;
let speedProject;
let soundsProject;
let joinsProject;
let groupsProject;
let apartProject;
let keyedProject;
let keyedGroupProject;
let stackedProject;
let voiceProject;
let trioProject;
let viewProject;
let spaceProject;
let cutWordsProject;
let cutMotionProject;

const mouse = async (type, x, y, buttons) =>
  page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons, clickCount: 1 });

const state = () =>
  page.evaluate(`(() => {
    const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')];
    const painted = (image) => {
      if (!image || !image.complete || image.naturalWidth < 2) return false;
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) return true;
      return false;
    };
    return {
      cards: cards.map((c) => ({
        id: c.dataset.clipId,
        selected: c.getAttribute('aria-pressed') === 'true',
        pictures: [...c.querySelectorAll('img.timelineClipThumb')].filter((img) => img.complete && img.naturalWidth > 0).length,
        wave: painted(c.querySelector('img.timelineClipWave[data-strip]')),
      })),
      playhead: Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN),
      ruler: (() => {
        const r = document.querySelector('.timelineRuler')?.getBoundingClientRect();
        return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
      })(),
      lane: (() => {
        const r = document.querySelector('.filmstripLane[data-video-track="0"]')?.getBoundingClientRect();
        return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
      })(),
    };
  })()`);

before(async () => {
  desktop = await startDesktop();
  const { projectsDir, mediaDir } = projectFolders(desktop);
  const videoPath = path.join(mediaDir, 'walk.mp4');
  makeTestVideo(videoPath, 2);
  const info = { duration: 2, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: 25 };
  // A talk project over one video: its clips and when it was last changed, and the words of its
  // project-wide transcript when it has one.
  const writeTalk = (id, name, clips, { updatedAt = 1_700_000_000_000, sourcePath = videoPath, sourceInfo = info, lifted = [], words = null } = {}) =>
    writeProjectFile(projectsDir, {
      id,
      name,
      updatedAt,
      transcript: {
        kind: 'video',
        sources: [{ id: 's1', sourcePath, proxyPath: sourcePath, info: sourceInfo }],
        clips: clips.map((clip) => ({ sourceId: 's1', in: 0, out: 2, ...clip })),
        liftedClips: lifted.map((clip) => ({ sourceId: 's1', in: 0, out: 2, videoTrack: 1, ...clip })),
        ...(words ? { projectTranscript: { words }, cutIds: [] } : {}),
        output: {},
      },
    });
  walkProject = writeTalk('walk', 'Walk talk', [{ id: 'c1' }, { id: 'c2' }], { updatedAt: 1_700_000_100_000 });
  // A talk with two seconds of silence in the middle, for the silence tool.
  const quietPath = path.join(mediaDir, 'quiet.mp4');
  makeToneWithSilence(quietPath);
  quietProject = writeTalk('quiet', 'Quiet talk', [{ id: 'c1', out: 6 }], { sourcePath: quietPath, sourceInfo: { ...info, duration: 6 } });
  // Two clips joined by a 1 s cross dissolve, for the transition blocks.
  dissolveProject = writeTalk('dissolve', 'Dissolve talk', [
    { id: 'c1', transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c2' } },
    { id: 'c2' },
  ]);
  // Two clips, the first showing its speed strip.
  speedProject = writeTalk('speedy', 'Speedy talk', [{ id: 'c1', speedBar: true }, { id: 'c2' }]);
  // Two clips whose sound is detached from the picture, for moving both sounds at once.
  soundsProject = writeTalk('sounds', 'Sounds talk', [
    { id: 'c1', linked: false },
    { id: 'c2', linked: false },
  ]);
  // Two touching clips, for transitions carried from the Transitions view.
  joinsProject = writeTalk('joins', 'Joins talk', [{ id: 'c1' }, { id: 'c2' }], { updatedAt: 1_600_000_000_000 });
  // Two clips grouped under a look at half opacity (the first at 80 % of its own), and a third.
  groupsProject = writeTalk(
    'groups',
    'Groups talk',
    [
      { id: 'c1', linkGroupId: 'g1', opacity: 80, groupLook: { opacity: 50 } },
      { id: 'c2', linkGroupId: 'g1', groupLook: { opacity: 50 } },
      { id: 'c3' },
    ],
    { updatedAt: 1_600_000_000_000 },
  );
  // A group whose storyline members stand apart, the third clip between them, with a member on
  // video track 1 over that third clip.
  apartProject = writeTalk('apart', 'Apart talk', [{ id: 'c1', linkGroupId: 'g1' }, { id: 'c2' }, { id: 'c3', linkGroupId: 'g1' }], {
    lifted: [{ id: 'u1', linkGroupId: 'g1', out: 1, connectStartSec: 2.5 }],
  });
  keyedProject = writeTalk('keyed', 'Keyed talk', [{ id: 'c1', keyframes: { opacity: [{ t: 0.5, v: 100 }, { t: 1.5, v: 20 }] } }, { id: 'c2' }]);
  const groupKeys = { opacity: 60, keyframes: { opacity: [{ t: 1, v: 100 }, { t: 3, v: 20 }] } };
  keyedGroupProject = writeTalk('keyedgroup', 'Keyed group talk', [
    { id: 'c1', linkGroupId: 'g1', groupLook: groupKeys },
    { id: 'c2', linkGroupId: 'g1', groupLook: groupKeys },
    { id: 'c3' },
  ]);
  // A group of two storyline clips before a third, and a group of two clips on video track 1 after them.
  stackedProject = writeTalk('stacked', 'Stacked groups talk', [{ id: 'c1', linkGroupId: 'g2' }, { id: 'c2', linkGroupId: 'g2' }, { id: 'c3' }], {
    lifted: [
      { id: 'u1', linkGroupId: 'g1', out: 1, connectStartSec: 4 },
      { id: 'u2', linkGroupId: 'g1', out: 1, connectStartSec: 5 },
    ],
  });
  trioProject = writeTalk('trio', 'Trio talk', [{ id: 'c1' }, { id: 'c2' }, { id: 'c3' }]);
  // Two clips of a recording that is only sound.
  const voicePath = path.join(mediaDir, 'voice.m4a');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=2', '-c:a', 'aac', voicePath]);
  voiceProject = writeTalk('voice', 'Voice talk', [{ id: 'c1' }, { id: 'c2' }], {
    sourcePath: voicePath,
    sourceInfo: { duration: 2, hasVideo: false, hasAudio: true },
  });
  // A first clip whose sound is muted, a second one a second after it, and clips on video
  // tracks 1 and 2, so that the rows overflow a short timeline; the last on track 1 reaches from
  // the gap into the second clip.
  viewProject = writeTalk('view', 'View talk', [{ id: 'c1', audioSettings: { muted: true }, gapAfterSec: 1 }, { id: 'c2' }], {
    lifted: [
      { id: 'u1', out: 1, connectStartSec: 0.5, videoTrack: 1 },
      { id: 'u2', out: 1, connectStartSec: 0.5, videoTrack: 2 },
      { id: 'u3', out: 1.5, connectStartSec: 2.5, videoTrack: 1 },
    ],
  });
  // A second of empty space between two clips, and a clip on video track 2 over the first with
  // nothing on track 1.
  spaceProject = writeTalk('space', 'Space talk', [{ id: 'c1', gapAfterSec: 1 }, { id: 'c2' }], {
    lifted: [{ id: 'u1', out: 1, connectStartSec: 0.5, videoTrack: 2 }],
  });
  // Four words in one clip, the middle two cut while their stretch still plays in the clip, and a
  // text above it that slides in, its exit mirroring that.
  cutWordsProject = writeProjectFile(projectsDir, {
    id: 'cutwords',
    name: 'Cut words talk',
    updatedAt: 1_500_000_000_000,
    transcript: {
      kind: 'video',
      sources: [{ id: 's1', sourcePath: videoPath, proxyPath: videoPath, info }],
      clips: [{ id: 'c1', sourceId: 's1', in: 0, out: 2, transcript: null, mask: null, trimmedGaps: [] }],
      projectTranscript: {
        words: ['one', 'two', 'three', 'four'].map((text, i) => ({ id: `w${i}`, text, sourceId: 's1', sourceStart: 0.2 + 0.4 * i, sourceEnd: 0.5 + 0.4 * i, originClipId: 'c1' })),
      },
      cutIds: ['w1@@c1', 'w2@@c1'],
      liftedClips: [
        { id: 't1', sourceId: 'text', in: 3600, out: 3601.5, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 0, videoTrack: 1, fadeInSec: 0.5, text: { content: 'Hi', slideIn: 'up', outMatchesIn: true } },
      ],
      output: {},
    },
  });
  // Two hundred tenth-of-a-second clips: fitted, each card is a few pixels wide.
  writeTalk('lean', 'Lean talk', Array.from({ length: 200 }, (_, i) => ({ id: `c${i}`, in: (i % 20) * 0.1, out: (i % 20) * 0.1 + 0.1 })));
  // Three words far apart in one clip: cutting the middle one takes a stretch out of the clip's middle.
  const spread = [['one', 0.1], ['two', 0.9], ['three', 1.7]].map(([text, at], i) => ({ id: `w${i}`, text, sourceId: 's1', sourceStart: at, sourceEnd: at + 0.2, originClipId: 'c1' }));
  cutMotionProject = writeTalk('cutmotion', 'Cut motion talk', [{ id: 'c1', transcript: null, mask: null, trimmedGaps: [] }], { updatedAt: 1_400_000_000_000, words: spread });
  app = await desktop.launch();
  page = await desktop.connect(app.port);
});

after(async () => {
  await desktop?.stop();
});

test('the timeline shows filmstrips and waveforms, seeks from the ruler and selects by rubber band', async () => {
  await press(page, 'the project card', 'button.lq-project-name', 'Open Walk talk');
  await waitFor('two video cards', async () => (await state()).cards.length === 2, 30_000);

  await waitFor(
    'filmstrip pictures and a painted waveform on both cards',
    async () => (await state()).cards.every((c) => c.pictures > 0 && c.wave),
    60_000,
  );
  // Loaded is not shown: the picture row and the sound strip span the card, the pictures and the
  // waveform have width, the card names its file, and its pixels are the test picture's colours,
  // not the card's grey.
  const boxes = await page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => {
    const width = (selector) => c.querySelector(selector)?.getBoundingClientRect().width ?? 0;
    const r = c.getBoundingClientRect();
    return {
      card: { x: r.x, y: r.y, width: r.width, height: r.height },
      picture: width('.timelineClipPicture'),
      thumb: width('img.timelineClipThumb'),
      strip: width('.timelineClipAudioStrip'),
      wave: width('img.timelineClipWave[data-strip]'),
      name: c.querySelector('.timelineClipFileName')?.textContent ?? null,
    };
  })`);
  for (const box of boxes) {
    assert.ok(box.card.width > 100, `a card ${box.card.width} px wide`);
    for (const part of ['picture', 'strip', 'wave']) assert.ok(box[part] >= box.card.width - 4, `the ${part} ${box[part]} px wide in a card of ${box.card.width} px`);
    assert.ok(box.thumb > 20, `a filmstrip picture ${box.thumb} px wide`);
    assert.equal(box.name, 'walk.mp4');
  }
  const first = boxes[0].card;
  const shot = await page.client.Page.captureScreenshot({ format: 'png', clip: { x: first.x, y: first.y, width: first.width, height: first.height, scale: 1 } });
  const png = readPng(Buffer.from(shot.data, 'base64'));
  let coloured = 0;
  for (let fy = 0.05; fy < 0.6; fy += 0.05) {
    for (let fx = 0.05; fx < 1; fx += 0.05) {
      const { r, g, b } = png.at(fx, fy);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured += 1;
    }
  }
  assert.ok(coloured > 40, `${coloured} coloured points of 209 in the card's picture row`);

  // A click three quarters along the ruler seeks to three quarters of the 4-second timeline.
  const { ruler } = await state();
  const x = ruler.left + ruler.width * 0.75;
  const y = ruler.top + ruler.height / 2;
  await mouse('mouseMoved', x, y, 0);
  await mouse('mousePressed', x, y, 1);
  await mouse('mouseReleased', x, y, 0);
  await waitFor('the playhead at 3 s', async () => Math.abs((await state()).playhead - 3) < 0.05);

  // A band from below the cards' right end across both of them selects the two.
  const { lane } = await state();
  const fromX = lane.left + lane.width - 4;
  const toX = lane.left + 10;
  const rowY = lane.top + lane.height / 2;
  await mouse('mouseMoved', fromX, rowY + lane.height, 0);
  // The press lands below the storyline row, on the lane background.
  const startY = rowY + lane.height / 2 + 2;
  await mouse('mousePressed', fromX, startY, 1);
  await mouse('mouseMoved', (fromX + toX) / 2, rowY, 1);
  await mouse('mouseMoved', toX, rowY, 1);
  await mouse('mouseReleased', toX, rowY, 0);
  await waitFor('both cards selected', async () => (await state()).cards.every((c) => c.selected));

  // Escape during a new band gives back the two selected cards.
  await mouse('mousePressed', fromX, startY, 1);
  await mouse('mouseMoved', fromX - 40, startY + 2, 1);
  for (const type of ['keyDown', 'keyUp']) {
    await page.client.Input.dispatchKeyEvent({ type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
  }
  await mouse('mouseReleased', fromX - 40, startY + 2, 0);
  const after = await state();
  assert.deepEqual(after.cards.map((c) => c.selected), [true, true]);

  const scroll = () =>
    page.evaluate(`(() => { const s = document.getElementById('waveform-track'); return { width: s.scrollWidth, view: s.clientWidth, left: s.scrollLeft }; })()`);
  const fitted = await scroll();
  await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
  await waitFor('a zoomed lane wider than the view', async () => (await scroll()).width > fitted.view + 1);
  const stepped = await scroll();
  await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: lane.left + 50, y: rowY, deltaX: 0, deltaY: -400, modifiers: 2 });
  await waitFor('Ctrl+wheel zooming in further', async () => (await scroll()).width > stepped.width * 1.2);
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('the lane scrolled to its start', async () => (await scroll()).left === 0);
  await page.client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: lane.left + 50, y: rowY, deltaX: 0, deltaY: 120, modifiers: 8 });
  await waitFor('Shift+wheel panning right', async () => (await scroll()).left > 0);

  const height = () =>
    page.evaluate(`(() => ({
      card: Math.round(document.querySelector('.lq-editor-timeline').getBoundingClientRect().height),
      stored: JSON.parse(localStorage.getItem('ve_editor_panel_sizes') ?? '{}').timelineHeightPx ?? null,
    }))()`);
  const automatic = await height();
  const key = async (name, code) => {
    await page.evaluate(`document.querySelector('.timelineResizeHandle').focus()`);
    const codes = { End: 35, Home: 36, ArrowUp: 38 };
    for (const type of ['keyDown', 'keyUp']) await page.client.Input.dispatchKeyEvent({ type, key: name, code, windowsVirtualKeyCode: codes[code] });
  };
  await key('ArrowUp', 'ArrowUp');
  await waitFor('the card 24 px taller', async () => {
    const h = await height();
    return h.stored === automatic.card + 24 && h.card === automatic.card + 24;
  });
  await key('End', 'End');
  await waitFor('the card at its least height', async () => {
    const h = await height();
    return h.stored === 220 && h.card === 220;
  });
  await key('Home', 'Home');
  await waitFor('the layout height again', async () => {
    const h = await height();
    return h.stored === null && h.card === automatic.card;
  });
});

const key = async (name, code, keyCode, modifiers = 0) => {
  for (const type of ['keyDown', 'keyUp']) {
    await page.client.Input.dispatchKeyEvent({ type, key: name, code, windowsVirtualKeyCode: keyCode, modifiers });
  }
};

const layout = () =>
  page.evaluate(`(() => {
    const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')];
    const rows = [...document.querySelectorAll('.filmstripLane[data-video-track]')].map((r) => {
      const b = r.getBoundingClientRect();
      return { track: Number(r.dataset.videoTrack), top: b.top, bottom: b.bottom, left: b.left, width: b.width };
    });
    return {
      rows,
      cards: cards.map((c) => {
        const b = c.getBoundingClientRect();
        return { id: c.dataset.clipId, track: Number(c.closest('[data-video-track]').dataset.videoTrack), left: b.left, right: b.right, top: b.top, bottom: b.bottom };
      }).sort((a, b) => a.track - b.track || a.left - b.left),
    };
  })()`);

// A fit that zooms out lands in the frame after the press: the cases read the cards once the lane
// is fitted, not while the view still stands zoomed in with its cards painted.
async function pressFit() {
  await press(page, 'Fit', '.timelineToolbar button', 'Fit');
  await waitFor('the lane fitted', () => page.evaluate(`document.getElementById('waveform-track')?.dataset.fitted === 'true'`));
}

const pointOn = (selector, fromX) => uncoveredPoint(page, selector, fromX);
const cardSelector = (id) => `.timelineClipCard[data-lane="video"][data-clip-id="${id}"]`;

// A press, a walk in small steps (the page takes one preview per frame) and a release.
async function dragBy(from, to, steps = 12) {
  await mouse('mouseMoved', from.x, from.y, 0);
  await mouse('mousePressed', from.x, from.y, 1);
  for (let i = 1; i <= steps; i += 1) {
    await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await mouse('mouseReleased', to.x, to.y, 0);
}

const shape = async () => (await layout()).cards.map((c) => `${c.id}@${c.track}`).join(' ');

test('clips are dragged onto track 1 and back, trimmed and deleted, and every edit is undone by key', async () => {
  await pressFit();
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('both clips on the storyline, fitted', async () => {
    const now = await layout();
    return now.cards.length === 2 && now.cards.every((c) => c.track === 0) && now.cards[1].right - now.cards[0].left > now.rows[0].width * 0.9;
  });

  // Up: the second clip taken above the storyline row lands on a new video track 1, over the first.
  // Selected alone first: the rubber band left both clips selected, and a selection moves together.
  await clickCard('c2');
  await waitFor('the second clip selected alone', async () => (await selectedIds()) === 'c2');
  // The first clip, no longer selected, is painted on its row while a run of scrolls or zoom steps
  // goes on, and is an element again once it rests.
  let now = await waitFor('both clips drawn as cards', async () => {
    const shown = await layout();
    return shown.cards.length === 2 ? shown : null;
  });
  const [first, second] = now.cards;
  const row = now.rows.find((r) => r.track === 0);
  const grab = await pointOn(cardSelector('c2'), 20);
  await dragBy(grab, { x: grab.x + first.left + (first.right - first.left) / 2 - second.left, y: row.top - 12 });
  await waitFor('the second clip on video track 1', async () => (await shape()) === 'c1@0 c2@1');
  now = await layout();
  const lifted = now.cards.find((c) => c.track === 1);
  assert.ok(lifted.left > first.left + 10 && lifted.left < first.right, 'the lifted clip starts over the first clip');

  // Down again: dropped after the first clip it is the storyline's second clip once more.
  const c1 = now.cards.find((c) => c.id === 'c1');
  const target = now.rows.find((r) => r.track === 0);
  const hold = await pointOn(cardSelector('c2'));
  await dragBy(hold, { x: hold.x + c1.right + 2 - lifted.left, y: (target.top + target.bottom) / 2 });
  await waitFor('both clips back on the storyline', async () => (await shape()) === 'c1@0 c2@0');

  // The first card's end handle dragged left a third of its width shortens it; the second follows.
  // The fitted lane rescales after the edit, so the first card's share of the two is compared.
  const share = (cards) => (cards[0].right - cards[0].left) / (cards[1].right - cards[0].left);
  now = await layout();
  const before = now.cards;
  const width = before[0].right - before[0].left;
  const edge = await pointOn(`${cardSelector('c1')} .timelineTrimHandle[data-side="out"]`, 0);
  await dragBy(edge, { x: edge.x - width / 3, y: edge.y });
  await waitFor('the first clip trimmed to about two thirds', async () => {
    const cards = (await layout()).cards;
    return cards.length === 2 && Math.abs(share(cards) - 2 / 5) < 0.03;
  });

  // Delete takes the selected (trimmed) clip away.
  await key('Delete', 'Delete', 46);
  await waitFor('one clip left', async () => (await shape()) === 'c2@0');

  // Each Ctrl+Z takes back one edit: the delete, the trim, the drop and the lift.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the deleted clip back', async () => (await shape()) === 'c1@0 c2@0');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the trim undone', async () => {
    const cards = (await layout()).cards;
    return cards.length === 2 && Math.abs(share(cards) - 1 / 2) < 0.01;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the drop undone', async () => (await shape()) === 'c1@0 c2@1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the lift undone', async () => (await shape()) === 'c1@0 c2@0');
  // Ctrl+Y brings the lift back.
  await key('y', 'KeyY', 89, 2);
  await waitFor('the lift redone', async () => (await shape()) === 'c1@0 c2@1');

  // Held down, the middle button drags the zoomed lane along with the pointer.
  await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
  const lane = () => page.evaluate(`(() => { const s = document.getElementById('waveform-track'); return { left: s.scrollLeft, room: s.scrollWidth - s.clientWidth }; })()`);
  await waitFor('a lane to pan', async () => (await lane()).room > 150);
  // The zoom puts its anchor back once more on the next frame; the lane is set to its start after it.
  await page.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  await waitFor('the lane at its start', async () => (await lane()).left === 0);
  const { x, y } = await pointOn('.filmstripLane[data-video-track="0"]', 400);
  const middle = (type, at, buttons) => page.client.Input.dispatchMouseEvent({ type, x: at, y, button: 'middle', buttons, clickCount: 1 });
  await middle('mouseMoved', x, 0);
  await middle('mousePressed', x, 4);
  for (let i = 1; i <= 5; i += 1) await middle('mouseMoved', x - i * 20, 4);
  await middle('mouseReleased', x - 100, 0);
  let panned;
  await waitFor('the lane panned 100 px', async () => Math.abs((panned = (await lane()).left) - 100) <= 1).catch((error) => {
    throw new Error(`${error.message} (it stands at ${panned} px)`);
  });
  // Panning moves no clip; the cards it painted while it ran are elements again once it rests.
  await waitFor('the clips where they were after the pan', async () => (await shape()) === 'c1@0 c2@1');

  // The lifted clip's menu, opened by a right-click, deletes it; Ctrl+Z brings it back. A scroll
  // closes menus, so the lane's scroll back to its start is awaited before the click.
  await page.evaluate(`new Promise((done) => {
    const lane = document.getElementById('waveform-track');
    lane.addEventListener('scroll', () => done(), { once: true });
    lane.scrollLeft = 0;
  })`);
  const items = await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  assert.deepEqual(items, ['Duplicate clip', 'Copy', 'Cut', 'Insert Gap', 'Open in Inspector', 'Change speed', 'Detach audio', 'Delete clip']);
  await press(page, 'Delete clip', '[role="menu"] [role="menuitem"]', 'Delete clip');
  await waitFor('the lifted clip deleted', async () => (await shape()) === 'c1@0');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the lifted clip back', async () => (await shape()) === 'c1@0 c2@1');

  // Its menu's Detach audio splits it: the picture stays on track 1 without sound, and a clip of its
  // own carries the sound on the first audio track, free there; Ctrl+Z makes it one clip again.
  const upper = () => (JSON.parse(readFileSync(walkProject, 'utf8')).transcript.liftedClips ?? []).map((c) => `${c.id}:${c.videoEnabled === false ? '' : 'v'}${c.audioEnabled === false ? '' : 'a'}${c.linked === false ? '' : 'L'}${c.videoEnabled === false ? `@a${c.audioTrack}` : ''}`).join(' ');
  let seen;
  await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  await choose('Detach audio');
  await waitFor('the project file with the upper clip split into picture and sound', () => (seen = upper()) === 'c2:v c3:a@a0', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
  await waitFor('the picture card still on track 1', async () => (await shape()) === 'c1@0 c2@1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the detach undone in the project file', () => (seen = upper()) === 'c2:vaL', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
});

const snackbars = () => page.evaluate(`[...document.querySelectorAll('.lq-snackbar-message')].map((m) => m.textContent)`);
const noticeShown = (text) => waitFor(`the notice "${text}"`, async () => (await snackbars()).includes(text));
const caret = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow'))`);
const selectedIds = () => page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"][aria-pressed="true"]')].map((c) => c.dataset.clipId).sort().join(' ')`);


const rightClick = async (at) => {
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...at, button: 'right', buttons: 2, clickCount: 1 });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...at, button: 'right', buttons: 0, clickCount: 1 });
};

/** Right-clicks the card `id` and answers the labels of the menu that `menu` selects. */
async function openMenuOf(id, menu = '[role="menu"]') {
  await rightClick(await pointOn(cardSelector(id)));
  return waitFor(`the menu of ${id}`, () =>
    page.evaluate(`(() => { const m = document.querySelector('${menu}'); return m && [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent); })()`),
  );
}
/** Chooses the open menu's item `label`; the menu stands above the notices, so its middle is the item's. */
async function choose(label) {
  const hit = await page.evaluate(`(() => {
    const item = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === ${JSON.stringify(label)});
    if (!item) return 'no item';
    const r = item.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return item.contains(top) ? 'item' : String(top?.className);
  })()`);
  assert.equal(hit, 'item', `the menu item ${label} is the element under its middle`);
  await press(page, label, '[role="menu"] [role="menuitem"]', label);
}

async function clickCard(id, modifiers = 0) {
  const { x, y } = await pointOn(cardSelector(id));
  await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers });
  await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers });
}

test('clips are copied, cut and pasted, grouped and ungrouped, and a gap is resized and closed, each by one undoable step', async () => {
  await key('Escape', 'Escape', 27);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('both clips on the storyline', async () => (await shape()) === 'c1@0 c2@0');
  await pressFit();

  // Ctrl+C on the selected first clip, End to the end of the edit, Ctrl+V pastes a third clip there.
  await clickCard('c1');
  await waitFor('the first clip selected', async () => (await selectedIds()) === 'c1');
  await key('c', 'KeyC', 67, 2);
  await noticeShown('Copied clip');
  await key('End', 'End', 35);
  await waitFor('the playhead at the end', async () => Math.abs((await caret()) - 4) < 0.01);
  await key('v', 'KeyV', 86, 2);
  await waitFor('a pasted third clip', async () => (await shape()) === 'c1@0 c2@0 c3@0');
  assert.equal(await selectedIds(), 'c3', 'the pasted clip is selected');
  // The lane rescales to the longer edit: the cards slide to their new places.
  await waitFor('the pasted clip following the second', async () => {
    const cards = (await layout()).cards;
    return cards[2].left >= cards[1].right - 2;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the paste undone', async () => (await shape()) === 'c1@0 c2@0');

  // Duplicate from the first clip's menu puts the copy right after it.
  await openMenuOf('c1');
  await choose('Duplicate clip');
  await waitFor('a duplicate after the first clip', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c3 c2');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the duplicate undone', async () => (await shape()) === 'c1@0 c2@0');

  // Cut from the second clip's menu; Home takes the playhead to the start, where the paste lands.
  const items = await openMenuOf('c2');
  assert.deepEqual(items.slice(0, 4), ['Duplicate clip', 'Copy', 'Cut', 'Paste at playhead']);
  await choose('Cut');
  await waitFor('the second clip cut', async () => (await shape()) === 'c1@0');
  await key('Home', 'Home', 36);
  await waitFor('the playhead at the start', async () => (await caret()) === 0);
  await key('v', 'KeyV', 86, 2);
  await waitFor('the cut clip pasted before the first', async () => {
    const now = (await layout()).cards;
    return now.length === 2 && now[0].id === 'c2' && now[1].id === 'c1';
  });
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('paste and cut undone', async () => {
    const now = (await layout()).cards;
    return now.map((c) => c.id).join(' ') === 'c1 c2' && now.every((c) => c.track === 0);
  });
  // The cut card's dissolve ends although the paste changed the layout while it played.
  await waitFor('no delete ghost left', () => page.evaluate(`document.querySelectorAll('.timelineDeleteGhost').length === 0`), 2_000);

  // Ctrl+A selects both; Group from the menu; the menu then offers Ungroup, which parts them again.
  await key('a', 'KeyA', 65, 2);
  await waitFor('both clips selected', async () => (await selectedIds()) === 'c1 c2');
  const groupItems = await openMenuOf('c1');
  assert.ok(groupItems.includes('Group'), 'Group is offered for two selected clips');
  await choose('Group');
  await key('Escape', 'Escape', 27);
  // The group is one slab over both cards, named for its two clips; a click on it takes both.
  const slabSelector = 'button.timelineGroupSlab';
  const slab = () =>
    page.evaluate(`(() => {
      const s = document.querySelector('${slabSelector}');
      const frame = document.querySelector('.timelineGroupFrame');
      const cards = [...document.querySelectorAll('.timelineClipCard[data-lane="video"]')].map((c) => c.getBoundingClientRect());
      const r = s?.getBoundingClientRect();
      return {
        slab: s ? { name: s.getAttribute('aria-label'), text: s.textContent, edge: s.dataset.groupEdge, covers: cards.every((c) => c.left >= r.left - 1 && c.right <= r.right + 1) } : null,
        frame: frame ? frame.dataset.groupEdge : null,
        closed: document.querySelectorAll('.timelineClipCard[data-group-closed]').length,
      };
    })()`);
  assert.deepEqual(await waitFor('the group slab', async () => ((await slab()).slab ? slab() : null)), {
    slab: { name: 'Select Group of 2 clips', text: 'Group · 2', edge: 'single', covers: true },
    frame: null,
    closed: 2,
  });
  const onSlab = await pointOn(slabSelector);
  await mouse('mouseMoved', onSlab.x, onSlab.y, 0);
  await mouse('mousePressed', onSlab.x, onSlab.y, 1);
  await mouse('mouseReleased', onSlab.x, onSlab.y, 0);
  await waitFor('a click on the slab selects the whole group', async () => (await selectedIds()) === 'c1 c2');
  // A double-click opens the group: a thin frame stays and each member is selected on its own.
  for (const clickCount of [1, 2]) {
    await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...onSlab, button: 'left', buttons: 1, clickCount });
    await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...onSlab, button: 'left', buttons: 0, clickCount });
  }
  await waitFor('the group open, drawn as a frame', async () => {
    const now = await slab();
    return now.slab === null && now.frame === 'single' && now.closed === 0;
  });
  await clickCard('c2');
  await waitFor('a member of the open group selects alone', async () => (await selectedIds()) === 'c2');
  assert.ok((await openMenuOf('c2')).includes('Close group'));
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', () => page.evaluate(`document.querySelector('[role="menu"]') === null`));
  // Escape away from any field closes the group: the slab is back over both cards.
  await key('Escape', 'Escape', 27);
  await waitFor('the group closed again', async () => {
    const now = await slab();
    return now.slab !== null && now.frame === null && now.closed === 2;
  });
  await rightClick(await pointOn(slabSelector));
  const slabMenu = await waitFor('the menu of the group', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"]'); return m && [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent); })()`),
  );
  assert.ok(slabMenu.includes('Edit clips in group') && slabMenu.includes('Ungroup'), `the group's menu offers its view and Ungroup (${slabMenu})`);
  await choose('Ungroup');
  await waitFor('no slab once ungrouped', async () => (await slab()).slab === null);
  await clickCard('c2');
  await waitFor('a click selects one clip again', async () => (await selectedIds()) === 'c2');
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);

  // With the magnet off, a 1 s gap inserted at the playhead between the clips; its end handle drags it
  // wider; its menu closes it.
  const magnet = await page.evaluate(`document.querySelector('.timelineToolbar button[aria-pressed]').getAttribute('aria-pressed')`);
  if (magnet === 'true') await press(page, 'Magnetic timeline', '.timelineToolbar button', 'Magnetic timeline');
  await waitFor('the magnet off', async () => (await page.evaluate(`document.querySelector('.timelineToolbar button[aria-pressed]').getAttribute('aria-pressed')`)) === 'false');
  // Home, then Down to the next clip edge: the cut between the clips.
  await key('Home', 'Home', 36);
  await key('ArrowDown', 'ArrowDown', 40);
  await waitFor('the playhead at the cut', async () => Math.abs((await caret()) - 2) < 1e-6);
  await openMenuOf('c1');
  await choose('Insert Gap');
  await waitFor('a gap region', () => page.evaluate(`document.querySelectorAll('.timelineGapRegion').length === 1`));
  const region = () =>
    page.evaluate(`(() => { const r = document.querySelector('.timelineGapRegion').getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; })()`);
  const before = await region();
  const grip = await pointOn('.timelineGapResizeHandle[data-edge="end"]');
  await dragBy(grip, { x: grip.x + (before.right - before.left), y: grip.y });
  const widened = await waitFor('the gap twice as wide', async () => {
    const r = await region();
    // The fitted lane shrinks a little as the edit grows from 5 s to 6 s.
    const ratio = (r.right - r.left) / (before.right - before.left);
    return ratio > 1.5 && ratio < 1.8 && r;
  });
  assert.ok(widened);
  await rightClick(await pointOn('.timelineGapRegion'));
  await waitFor('the timeline menu', () => page.evaluate(`document.querySelector('[role="menu"][aria-label="Timeline"]') !== null`));
  await choose('Close gap');
  await waitFor('no gap left', () => page.evaluate(`document.querySelectorAll('.timelineGapRegion').length === 0`));
  // Ctrl+Z gives back the 2 s gap.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the widened gap back', async () => {
    const r = await region().catch(() => null);
    return r !== null && r.right - r.left > (before.right - before.left) * 1.5;
  });
  // The toolbar's Close gaps deletes every gap at once; Ctrl+Z gives the gap back.
  await press(page, 'the Close gaps button', '.timelineToolbar button', 'Close gaps');
  await waitFor('the gaps closed', async () => {
    const [a, b] = (await layout()).cards;
    return (await page.evaluate(`document.querySelectorAll('.timelineGapRegion').length`)) === 0 && Math.abs(b.left - a.right) < 2;
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the gap back once more', async () => (await region().catch(() => null)) !== null);

  // The toolbar: Split cuts the first clip where a ruler click put the playhead, Delete takes the
  // selected half away.
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const rulerY = (await state()).ruler.top + 10;
  const splitX = (first.left + first.right) / 2;
  await mouse('mouseMoved', splitX, rulerY, 0);
  await mouse('mousePressed', splitX, rulerY, 1);
  await mouse('mouseReleased', splitX, rulerY, 0);
  await waitFor('the playhead inside the first clip', async () => Math.abs((await caret()) - 1) < 0.2);
  await press(page, 'the Split button', '.timelineToolbar button', 'Split clip at playhead');
  await waitFor('the first clip split in two', async () => (await layout()).cards.length === 3);
  await clickCard('c1');
  await press(page, 'the Delete button', '.timelineToolbar button', 'Delete');
  await waitFor('the first half deleted', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c3 c2');
  await key('z', 'KeyZ', 90, 2);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('split and delete undone', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c2');

  // Q removes the first clip's part before the playhead and takes the playhead to the clip's start;
  // W removes the part after it and leaves the playhead. The fitted lane rescales, so the first
  // card's width is read against the second's.
  const at = await caret();
  const ratio = async () => {
    const [a, b] = (await layout()).cards;
    return (a.right - a.left) / (b.right - b.left);
  };
  await key('q', 'KeyQ', 81);
  await waitFor('the first clip without its head', async () => Math.abs((await ratio()) - (2 - at) / 2) < 0.03);
  // The player answers the seek with the time of the frame it shows, a hair past 0.
  await waitFor('the playhead at the kept clip start', async () => Math.abs(await caret()) < 0.01);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the head back', async () => Math.abs((await ratio()) - 1) < 0.01);
  await mouse('mouseMoved', splitX, rulerY, 0);
  await mouse('mousePressed', splitX, rulerY, 1);
  await mouse('mouseReleased', splitX, rulerY, 0);
  await waitFor('the playhead back inside the first clip', async () => Math.abs((await caret()) - at) < 0.05);
  await key('w', 'KeyW', 87);
  await waitFor('the first clip without its tail', async () => Math.abs((await ratio()) - at / 2) < 0.03);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the tail back', async () => Math.abs((await ratio()) - 1) < 0.01);
});

test('the Clip menu freezes the frame under the playhead into a selected 2 s still, Ctrl+Z takes it back, and Space plays and pauses', async () => {
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const x = (first.left + first.right) / 2;
  const rulerY = (await state()).ruler.top + 10;
  await mouse('mouseMoved', x, rulerY, 0);
  await mouse('mousePressed', x, rulerY, 1);
  await mouse('mouseReleased', x, rulerY, 0);
  await waitFor('the playhead inside the first clip', async () => Math.abs((await caret()) - 1) < 0.2);
  await press(page, 'the Clip menu', '.lq-menubar-trigger', 'Clip');
  await choose('Freeze Frame…');
  // The first clip splits around the still, which stands selected between its halves.
  await waitFor('the still between the halves of the first clip', async () => {
    const ids = (await layout()).cards.map((c) => c.id);
    return ids.length === 4 && ids[0] === 'c1' && ids[3] === 'c2' && (await selectedIds()) === ids[1];
  });
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the freeze frame undone', async () => (await layout()).cards.map((c) => c.id).join(' ') === 'c1 c2');
  // Space plays and pauses wherever no control holds the focus. The menu gave the focus back to
  // its title-bar trigger, whose own Space opens the menu, so the focus leaves it first.
  await page.evaluate(`document.activeElement?.blur()`);
  const playLabel = () => page.evaluate(`document.querySelector('.lq-transport-play').textContent`);
  await key(' ', 'Space', 32);
  await waitFor('playback started by Space', async () => (await playLabel()) === 'Pause');
  await key(' ', 'Space', 32);
  await waitFor('playback paused by Space', async () => (await playLabel()) === 'Play');
});

test('a pool card dragged onto the storyline lands between the clips, the lane keeps the zoom of the drop, and Ctrl+Z takes it back', async () => {
  const poolCard = '.lq-media-card[data-pool-id="s1"]';
  if (!(await page.evaluate(`document.querySelector('${poolCard}') !== null`))) await press(page, 'the Media view', '.lq-activity-left .lq-activity-button', 'Media');
  await pressFit();
  await page.evaluate(`document.getElementById('waveform-track').scrollLeft = 0`);
  // The cards may still slide from the last case's undo, or with the panels as the Media view
  // opens: the fitted layout is read once nothing animates and two reads agree.
  let settling = null;
  const fitted = await waitFor('both clips on the storyline, fitted and settled', async () => {
    const now = await layout();
    const still = await page.evaluate(`document.getAnimations().every((a) => a.effect?.getComputedTiming().endTime === Infinity) && document.querySelector('[data-panel-animating]') === null`);
    const same = settling !== null && JSON.stringify(settling) === JSON.stringify(now);
    settling = now;
    const placed = (await shape()) === 'c1@0 c2@0' && now.cards[1].right - now.cards[0].left > now.rows[0].width * 0.75;
    return still && same && placed ? now : null;
  });
  const row = fitted.rows.find((r) => r.track === 0);
  const firstWidth = (cards) => cards[0].right - cards[0].left;
  // A height of the storyline row where the timeline itself is under the point (no notice over it).
  const onRow = (x) =>
    waitFor(`the storyline row reachable at x ${Math.round(x)}`, () =>
      page.evaluate(`(() => {
        const timeline = document.querySelector('.timeline');
        const row = document.querySelector('.filmstripLane[data-video-track="0"]').getBoundingClientRect();
        const y = [0.5, 0.25, 0.75].map((f) => row.top + row.height * f).find((y) => timeline.contains(document.elementFromPoint(${x}, y)));
        return y === undefined ? null : { x: ${x}, y };
      })()`),
    );
  const walk = async (from, to, steps = 10) => {
    for (let i = 1; i <= steps; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const grab = await pointOn(poolCard);
  await mouse('mouseMoved', grab.x, grab.y, 0);
  await mouse('mousePressed', grab.x, grab.y, 1);
  // Held over the far part of the lane, the file would land after the last clip; the lane zooms out
  // so the clips and the 2 s file fit three quarters of it.
  const far = await onRow(row.left + row.width * 0.85);
  await walk(grab, far);
  let seenLast = null;
  await waitFor('the file held after the clips, the lane zoomed out', async () => {
    const cards = (seenLast = await layout()).cards;
    return cards.length === 3 && cards[2].id !== 'c2' && firstWidth(cards) < firstWidth(fitted.cards) * 0.8;
  }).catch(async (error) => {
    // What the page showed, and whether it still draws frames: held pointer moves are delivered with them.
    const seen = await page.evaluate(`new Promise((done) => {
      const ghost = document.querySelector('.poolDragGhost');
      const hit = document.elementFromPoint(${far.x}, ${far.y});
      const facts = { ghost: ghost && { over: ghost.dataset.over, placed: ghost.dataset.placed }, hit: hit && hit.className, dragover: document.querySelector('.timeline').hasAttribute('data-dragover'), visibility: document.visibilityState, animations: document.getAnimations().length };
      const late = setTimeout(() => done({ ...facts, frame: false }), 2000);
      requestAnimationFrame(() => { clearTimeout(late); done({ ...facts, frame: true }); });
    })`);
    await mouse('mouseReleased', far.x, far.y, 0);
    throw new Error(`${error.message}: ${JSON.stringify({ seen, grab, far, fitted, seenLast, layout: await layout() })}`);
  });
  assert.equal(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`), true);
  // Brought back to just after the first clip's end, it snaps there: between the two clips.
  const c1 = (await layout()).cards.find((c) => c.id === 'c1');
  const junction = await onRow(c1.right + 3);
  await walk(far, junction);
  await waitFor('the file held between the clips', async () => (await layout()).cards.map((c) => c.id).join(' ').match(/^c1 c\d+ c2$/) !== null);
  await waitFor('a snap guide at the first clip\'s end', () => page.evaluate(`document.querySelectorAll('.timelineSnapGuide').length > 0`));
  const held = firstWidth((await layout()).cards);
  await mouse('mouseReleased', junction.x, junction.y, 0);
  let ids;
  await waitFor('the dropped clip between the two', async () => {
    ids = (await layout()).cards.map((c) => `${c.id}@${c.track}`);
    return ids.length === 3 && ids[0] === 'c1@0' && ids[2] === 'c2@0' && ids[1] !== 'c1@0' && ids[1].endsWith('@0');
  });
  assert.equal(await page.evaluate(`document.querySelector('.poolDragGhost')`), null, 'the ghost is gone');
  assert.equal(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`), false);
  // The drop's zoom stays: the first clip keeps the width it had while the file was held.
  await page.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
  const after = firstWidth((await layout()).cards);
  assert.ok(Math.abs(after - held) < 1, `the first clip ${after} px wide after the drop, ${held} px while held`);

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the drop undone', async () => (await shape()) === 'c1@0 c2@0');

  // Held above the storyline row, over the first clip, the file goes onto a new video track 1.
  const first = (await layout()).cards.find((c) => c.id === 'c1');
  const above = await waitFor('a reachable point above the storyline row', () =>
    page.evaluate(`(() => {
      const timeline = document.querySelector('.timeline');
      const x = ${(first.left + first.right) / 2};
      const y = [12, 8, 16].map((d) => ${first.top} - d).find((y) => timeline.contains(document.elementFromPoint(x, y)));
      return y === undefined ? null : { x, y };
    })()`),
  );
  const again = await pointOn(poolCard);
  await mouse('mouseMoved', again.x, again.y, 0);
  await mouse('mousePressed', again.x, again.y, 1);
  await walk(again, above);
  await waitFor('the file held on track 1', async () => /^c1@0 c2@0 c\d+@1$/.test(await shape()));
  await mouse('mouseReleased', above.x, above.y, 0);
  await waitFor('the file dropped on track 1', async () => /^c1@0 c2@0 c\d+@1$/.test(await shape()) && !(await page.evaluate(`document.querySelector('.timeline').hasAttribute('data-dragover')`)));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the track drop undone', async () => (await shape()) === 'c1@0 c2@0');
});

test('the silence tool finds the silence of a project, marks it in yellow on the timeline, and removing it shortens the storyline', async () => {
  await openProject('Quiet talk');
  await press(page, 'the Special view', 'button.lq-activity-button', 'Special panel');
  const found = await waitFor(
    'the silence found',
    () =>
      page.evaluate(`(() => {
        const rows = [...document.querySelectorAll('.silenceRangeList__row')].map((row) => row.dataset.silenceId);
        const marks = document.querySelectorAll('.timelineClipCard[data-clip-id="c1"] .timelinePendingCut').length;
        return rows.length > 0 && marks > 0 ? { rows, marks } : null;
      })()`),
    60_000,
  );
  assert.deepEqual(found.rows, ['s1:2000']);
  // The panel scrolls: the button is brought into view as a user would scroll to it.
  await page.evaluate(`document.querySelector('button[data-silence-remove]').scrollIntoView({ block: 'center' })`);
  await press(page, 'the remove button', 'button[data-silence-remove]');
  const clips = await waitFor(
    'the shorter storyline in the project file',
    () => {
      const saved = JSON.parse(readFileSync(quietProject, 'utf8')).transcript.clips;
      return saved.length === 2 ? saved : null;
    },
    15_000,
  );
  const length = clips.reduce((sum, clip) => sum + (clip.out - clip.in), 0);
  // The 2 s silence less 0.15 s kept after the tone and 0.1 s before it, on the 25 fps grid.
  assert.ok(length > 4.1 && length < 4.4, `storyline of ${length} s`);
  assert.equal(clips[0].in, 0);
  assert.equal(clips[1].out, 6);
  // What is left of the silence is less than a frame on each side: nothing more to remove.
  await waitFor('nothing left to remove', () => page.evaluate(`document.querySelector('button[data-silence-remove]')?.disabled === true`));
});

test('a dissolve shows as blocks at the join, is selected and shown in the inspector, lengthened by its inner edge, undone, and deleted from its menu', async () => {
  await openProject('Dissolve talk');
  const blocks = () =>
    page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="video"] .timelineTransitionBlock')].map((b) => {
      const r = b.getBoundingClientRect();
      return { clip: b.closest('[data-clip-id]').dataset.clipId, edge: b.dataset.edge, kind: b.dataset.kind, paired: b.hasAttribute('data-paired'), selected: b.hasAttribute('data-selected'), resizing: b.hasAttribute('data-resizing'), width: r.width, badge: b.querySelector('.timelineTransitionBadge')?.textContent ?? null, title: b.title };
    }).sort((a, b) => a.clip.localeCompare(b.clip))`);
  const shown = await waitFor('the dissolve drawn on both clips', async () => {
    const now = await blocks();
    return now.length === 2 && now;
  });
  assert.deepEqual(
    shown.map((b) => `${b.clip}:${b.edge}:${b.kind}:${b.paired}`),
    ['c1:pictureOut:dissolve:true', 'c2:pictureIn:dissolve:true'],
  );
  assert.equal(shown[0].title, 'Cross dissolve, 1.0s — click to select, drag the inner edge to change its length');
  // Each half is a quarter of its 2 s card.
  const c1Width = await page.evaluate(`document.querySelector('${cardSelector('c1')}').getBoundingClientRect().width`);
  assert.ok(Math.abs(shown[0].width - c1Width / 4) < 3, `the half is ${shown[0].width} px of a ${c1Width} px card`);

  // A press selects it: both halves show it, only the outgoing half carries the badge.
  const block = `${cardSelector('c1')} .timelineTransitionBlock`;
  const onBlock = await pointOn(block, 12);
  await mouse('mouseMoved', onBlock.x, onBlock.y, 0);
  await mouse('mousePressed', onBlock.x, onBlock.y, 1);
  await mouse('mouseReleased', onBlock.x, onBlock.y, 0);
  await waitFor('the dissolve selected, badged on its outgoing half', async () => {
    const [a, b] = await blocks();
    return a.selected && b.selected && a.badge === '1.0s' && b.badge === null;
  });
  assert.equal(await selectedIds(), '', 'selecting the transition drops the clip selection');
  // A double-click selects it and opens it in the inspector.
  for (const clickCount of [1, 2]) {
    await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...onBlock, button: 'left', buttons: 1, clickCount });
    await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...onBlock, button: 'left', buttons: 0, clickCount });
  }
  await waitFor('the inspector showing the dissolve', () =>
    page.evaluate(`[...document.querySelectorAll('.inspectorPanel .inspectorNote')].some((n) => n.textContent.includes('moves into'))`),
  );

  // The inner edge dragged left by a quarter second of lane: each half shows half, so the dissolve
  // grows by half a second. The preview widens the block while the pointer is held.
  const pxPerSec = c1Width / 2;
  const handle = await pointOn(`${block} .timelineTransitionHandle`, 4);
  await mouse('mouseMoved', handle.x, handle.y, 0);
  await mouse('mousePressed', handle.x, handle.y, 1);
  await mouse('mouseMoved', handle.x - pxPerSec * 0.125, handle.y, 1);
  await waitFor('the preview widening the block', async () => {
    const [a] = await blocks();
    return a.resizing && a.width > shown[0].width + pxPerSec * 0.1;
  });
  await mouse('mouseMoved', handle.x - pxPerSec * 0.25, handle.y, 1);
  await waitFor('the preview at about 1.5 s', async () => (await blocks())[0].badge === '1.5s');
  await mouse('mouseReleased', handle.x - pxPerSec * 0.25, handle.y, 0);
  const saved = () => JSON.parse(readFileSync(dissolveProject, 'utf8')).transcript.clips[0].transition;
  await waitFor('the project file holding the longer dissolve', () => Math.abs((saved()?.duration ?? 0) - 1.5) < 0.03, 15_000);
  await waitFor('the preview cleared', async () => (await blocks()).every((b) => !b.resizing));

  // Ctrl+Z takes the length back as one step.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve 1 s again in the project file', () => saved()?.duration === 1, 15_000);

  // The block's menu, named after the dissolve, deletes it.
  await rightClick(await pointOn(block, 12));
  const items = await waitFor('the transition menu', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"][aria-label="Cross dissolve"]'); return m && [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent); })()`),
  );
  assert.deepEqual(items, ['Insert Gap', 'Delete transition']);
  await choose('Delete transition');
  await waitFor('no block left', async () => (await blocks()).length === 0);
  await waitFor('the project file without the dissolve', () => saved() === undefined, 15_000);

  // Back by Ctrl+Z and selected by a press, Delete takes the dissolve and leaves both clips.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve back in the project file', () => saved()?.duration === 1, 15_000);
  const again = await pointOn(block, 12);
  await mouse('mouseMoved', again.x, again.y, 0);
  await mouse('mousePressed', again.x, again.y, 1);
  await mouse('mouseReleased', again.x, again.y, 0);
  await waitFor('the dissolve selected again', async () => (await blocks()).every((b) => b.selected));
  await key('Delete', 'Delete', 46);
  await waitFor('no block left after Delete', async () => (await blocks()).length === 0);
  const clipsSaved = () => JSON.parse(readFileSync(dissolveProject, 'utf8')).transcript.clips;
  await waitFor('the project file with both clips and no dissolve', () => {
    const clips = clipsSaved();
    return clips.length === 2 && clips.every((c) => c.transition === undefined);
  }, 15_000);

  // Ctrl+T puts a dip of 2 s at the join: a second on each side.
  await key('t', 'KeyT', 84, 2);
  await waitFor('a dip drawn at the join', async () => {
    const now = await blocks();
    return now.length === 2 && now.every((b) => b.kind === 'dip');
  });
  await waitFor('the project file fading out of the first clip and into the second', () => {
    const [a, b] = clipsSaved().map((c) => JSON.stringify(c));
    return Number(/"fadeOutSec":([\d.]+)/.exec(a)?.[1] ?? 0) > 0 && Number(/"fadeInSec":([\d.]+)/.exec(b)?.[1] ?? 0) > 0;
  }, 15_000);
});

test('a clip\'s speed strip dragged to half as long again slows it to 67 % in the project file, and Ctrl+Z takes that back', async () => {
  await openProject('Speedy talk');
  const stripSelector = '.timelineSpeedBar[data-clip-id="c1"]';
  const strip = () => page.evaluate(`document.querySelector('${stripSelector}')?.textContent ?? null`);
  await waitFor('the speed strip over the first clip', async () => (await strip()) === 'Speed 100%');
  let stack;
  await waitFor('the first card below the strip', async () => {
    stack = await page.evaluate(`(() => {
      const bar = document.querySelector('${stripSelector}')?.getBoundingClientRect();
      const card = document.querySelector('${cardSelector('c1')}')?.getBoundingClientRect();
      return bar && card ? { bar: [bar.top, bar.bottom], card: [card.top, card.bottom] } : null;
    })()`);
    return stack !== null && stack.card[0] >= stack.bar[1] - 1;
  }).catch((error) => {
    throw new Error(`${error.message} (strip and card stand at ${JSON.stringify(stack)})`);
  });
  const width = await page.evaluate(`document.querySelector('${cardSelector('c1')}').getBoundingClientRect().width`);
  const from = await pointOn(stripSelector, 10);
  await mouse('mouseMoved', from.x, from.y, 0);
  await mouse('mousePressed', from.x, from.y, 1);
  await mouse('mouseMoved', from.x + width / 4, from.y, 1);
  await waitFor('the strip showing a slower speed while held', async () => /^Speed (\d+)%$/.test((await strip()) ?? '') && (await strip()) !== 'Speed 100%');
  await mouse('mouseMoved', from.x + width / 2, from.y, 1);
  await waitFor('the strip at 67 % while held', async () => (await strip()) === 'Speed 67%');
  await mouse('mouseReleased', from.x + width / 2, from.y, 0);
  const first = () => JSON.parse(readFileSync(speedProject, 'utf8')).transcript.clips[0];
  await waitFor('the project file holding 67 %', () => first().speed === 67, 15_000);
  await waitFor('the selected first clip', async () => (await selectedIds()) === 'c1');

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the speed taken back in the project file', () => (first().speed ?? 100) === 100, 15_000);
  await waitFor('the strip at 100 % again', async () => (await strip()) === 'Speed 100%');
});

test('two detached sounds selected together move by the drag of one, and Ctrl+Z puts both back', async () => {
  await openProject('Sounds talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`));
  for (const id of ['c1', 'c2']) {
    const { x, y } = await pointOn(soundSelector(id));
    await page.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y, buttons: 0, modifiers: 2 });
    await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1, modifiers: 2 });
    await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1, modifiers: 2 });
  }
  const soundsSelected = () => page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-lane="audio"][aria-pressed="true"]')].map((c) => c.dataset.clipId).sort().join(' ')`);
  await waitFor('both sounds selected', async () => (await soundsSelected()) === 'c1 c2');
  // A quarter of a 2 s card is half a second.
  const width = await page.evaluate(`document.querySelector('${soundSelector('c2')}').getBoundingClientRect().width`);
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x + width / 4, y: grab.y });
  const offsets = () => JSON.parse(readFileSync(soundsProject, 'utf8')).transcript.clips.map((c) => c.audioOffsetSec ?? 0);
  let seen;
  await waitFor('the project file with both sounds half a second later', () => {
    seen = offsets();
    return seen.every((o) => Math.abs(o - 0.5) < 0.08) && seen[0] === seen[1];
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the offsets read ${JSON.stringify(seen)})`);
  });
  assert.equal(await soundsSelected(), 'c1 c2', 'the selection stays on both sounds');

  await key('z', 'KeyZ', 90, 2);
  await waitFor('both sounds back under their pictures in the project file', () => offsets().every((o) => o === 0), 15_000);
});

test('a detached sound dragged down goes onto a new audio track, and another dragged onto that row where the first plays stays on its own row, each undone by Ctrl+Z', async () => {
  await openProject('Sounds talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`));
  await pressFit();
  await key('Escape', 'Escape', 27);
  const sounds = () => JSON.parse(readFileSync(soundsProject, 'utf8')).transcript.clips.map((c) => `${c.id}:${c.audioTrack ?? 0}@${+(c.audioOffsetSec ?? 0).toFixed(1)}`).join(' ');
  let seen;
  const expectSounds = (what, want) =>
    waitFor(what, () => (seen = sounds()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  const box = (id) => page.evaluate(`(() => { const b = document.querySelector('${soundSelector('ID')}'.replace('ID', '${id}')).getBoundingClientRect(); return { top: b.top, bottom: b.bottom, width: b.width }; })()`);

  // The second sound straight down below its row: a new audio track 2.
  const second = await box('c2');
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x, y: grab.y + (second.bottom - second.top) + 8 });
  await expectSounds('the project file with the second sound on audio track 2', 'c1:0@0 c2:1@0');

  // The first sound half a clip later and down onto that row, where the second plays by then: it
  // moves in time on its own row.
  const lower = await box('c2');
  const first = await pointOn(soundSelector('c1'), 20);
  await dragBy(first, { x: first.x + lower.width / 2, y: (lower.top + lower.bottom) / 2 });
  await expectSounds('the project file with the first sound a second later on its own row', 'c1:0@1 c2:1@0');
  await key('z', 'KeyZ', 90, 2);
  await expectSounds('the time move undone', 'c1:0@0 c2:1@0');
  await key('z', 'KeyZ', 90, 2);
  await expectSounds('the track move undone', 'c1:0@0 c2:0@0');
});

test('the sound of a clip that is only sound, dragged down below its row, goes onto a new audio track unlinked, and Ctrl+Z links it back', async () => {
  await openProject('Voice talk');
  const soundSelector = (id) => `.timelineClipCard[data-lane="audio"][data-clip-id="${id}"]`;
  await waitFor('both sounds on the audio row', () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="audio"]').length === 2`), 30_000);
  const row = await page.evaluate(`(() => { const b = document.querySelector('${soundSelector('c2')}').closest('[data-audio-track]').getBoundingClientRect(); return { top: b.top, bottom: b.bottom }; })()`);
  const second = () => JSON.parse(readFileSync(voiceProject, 'utf8')).transcript.clips[1];
  const grab = await pointOn(soundSelector('c2'), 20);
  await dragBy(grab, { x: grab.x, y: row.bottom + (row.bottom - row.top) / 2 });
  let seen;
  await waitFor('the project file with the second sound unlinked on audio track 2', () => {
    seen = second();
    return seen.linked === false && seen.videoEnabled === false && seen.audioTrack === 1 && Math.abs(seen.audioOffsetSec ?? 0) < 0.05;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the clip read ${JSON.stringify(seen)})`);
  });
  await waitFor('the sound drawn on the new row', () => page.evaluate(`document.querySelector('${soundSelector('c2')}')?.closest('[data-audio-track]')?.dataset.audioTrack === '1'`));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the sound linked back on the storyline row', () => second().linked === undefined && second().audioTrack === undefined, 15_000);
});

test('a dissolve dragged from the Transitions view onto a join is added there, a drop in a clip\'s middle or after Escape adds nothing, and Ctrl+Z takes it back', async () => {
  await openProject('Joins talk');
  await waitFor('both clips on the storyline', async () => (await shape()) === 'c1@0 c2@0', 30_000);
  await press(page, 'the Transitions view', '.lq-activity-left .lq-activity-button', 'Transitions');
  const tile = (kind) => `[data-transition-tile="${kind}"]`;
  await waitFor('the transition tiles enabled', () => page.evaluate(`document.querySelector('${tile('dissolve')}')?.disabled === false`), 30_000);
  await pressFit();
  const clips = () => JSON.parse(readFileSync(joinsProject, 'utf8')).transcript.clips;
  const ghost = () => page.evaluate(`(() => { const g = document.querySelector('.timelineTransitionDropGhost'); return g && { kind: g.dataset.kind, out: g.dataset.outClip, in: g.dataset.inClip }; })()`);
  // Carries the tile to a point in small steps, holding the button.
  const carry = async (kind, to) => {
    const from = await pointOn(tile(kind));
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 12; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 12, from.y + ((to.y - from.y) * i) / 12, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const settled = await waitFor('the fitted clips', async () => {
    const now = await layout();
    return now.cards.length === 2 && Math.abs(now.cards[0].right - now.cards[1].left) < 1 && now;
  });
  const [first] = settled.cards;
  const rowY = (first.top + first.bottom) / 2;
  // 8 px into the second clip, within reach of the join.
  const join = { x: first.right + 8, y: rowY };
  await carry('dissolve', join);
  await waitFor('the dissolve shown between the clips while held', async () => JSON.stringify(await ghost()) === JSON.stringify({ kind: 'dissolve', out: 'c1', in: 'c2' }));
  await mouse('mouseReleased', join.x, join.y, 0);
  await waitFor('the project file with a dissolve from c1 into c2', () => {
    const t = clips()[0].transition;
    return t?.kind === 'dissolve' && t.partnerClipId === 'c2';
  }, 15_000);
  assert.equal(await ghost(), null, 'the preview is gone after the drop');
  await waitFor('the dissolve drawn as blocks at the join', () => page.evaluate(`document.querySelectorAll('.timelineTransitionBlock[data-kind="dissolve"]').length === 2`));

  await key('z', 'KeyZ', 90, 2);
  await waitFor('the dissolve taken back', () => clips()[0].transition === undefined, 15_000);

  // Escape while held: the release over the join adds nothing.
  await carry('push', join);
  await waitFor('the push shown while held', async () => (await ghost())?.kind === 'push');
  await key('Escape', 'Escape', 27);
  await waitFor('the preview gone on Escape', async () => (await ghost()) === null);
  await mouse('mouseReleased', join.x, join.y, 0);

  // In the middle of the first clip there is no join: the drop tells why and adds nothing.
  const middle = { x: (first.left + first.right) / 2, y: rowY };
  await carry('fade', middle);
  assert.equal(await ghost(), null);
  await mouse('mouseReleased', middle.x, middle.y, 0);
  await waitFor('the notice naming where a transition goes', () => page.evaluate(`document.body.innerText.includes('Drag between two touching clips')`));
  // Neither the release after Escape nor this one added anything.
  assert.equal(await page.evaluate(`document.querySelectorAll('.timelineTransitionBlock').length`), 0);
  assert.deepEqual(clips().map((c) => [c.transition ?? null, c.fadeOutSec ?? 0, c.fadeInSec ?? 0]), [[null, 0, 0], [null, 0, 0]]);
});

test('an effect and a text dragged from their views onto the timeline are added where they are let go, the effect snapping to a clip\'s end', async () => {
  const lifted = () => JSON.parse(readFileSync(joinsProject, 'utf8')).transcript.liftedClips ?? [];
  const carry = async (selector, to) => {
    const from = await pointOn(selector);
    await mouse('mouseMoved', from.x, from.y, 0);
    await mouse('mousePressed', from.x, from.y, 1);
    for (let i = 1; i <= 12; i += 1) {
      await mouse('mouseMoved', from.x + ((to.x - from.x) * i) / 12, from.y + ((to.y - from.y) * i) / 12, 1);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  const [first] = (await layout()).cards;
  const rowY = (first.top + first.bottom) / 2;
  const pxPerSec = (first.right - first.left) / 2;
  // 5 px after the first clip's end (2 s): the blur starts exactly there.
  await press(page, 'the Effects view', '.lq-activity-left .lq-activity-button', 'Effects');
  await waitFor('the effect tiles', () => page.evaluate(`document.querySelector('[data-effect-tile="blur"]') !== null`), 30_000);
  const nearEnd = { x: first.right + 5, y: rowY };
  await carry('[data-effect-tile="blur"]', nearEnd);
  await waitFor('the blur held with a guide at the clip\'s end', () => page.evaluate(`document.querySelector('.timelineBlockDropGhost[data-kind="effect"]') !== null && document.querySelectorAll('.timelineSnapGuide').length > 0`));
  await mouse('mouseReleased', nearEnd.x, nearEnd.y, 0);
  await waitFor('the project file with a blur clip from 2 s', () => lifted().some((c) => c.effect === 'blur' && Math.abs(c.connectStartSec - 2) < 1e-6), 15_000);
  assert.equal(await page.evaluate(`document.querySelector('.timelineBlockDropGhost')`), null, 'the held block is gone after the drop');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the blur taken back', () => !lifted().some((c) => c.effect === 'blur'), 15_000);

  // A text style let go a second into the first clip, away from every edge and the playhead.
  await press(page, 'the Text view', '.lq-activity-left .lq-activity-button', 'Text');
  await waitFor('the text tiles', () => page.evaluate(`document.querySelector('.textPanel__tile[data-text-tile]') !== null`), 30_000);
  const playhead = await page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret').getAttribute('aria-valuenow'))`);
  const at = Math.abs(playhead - 1.2) < 0.3 ? 0.6 : 1.2;
  const inside = { x: first.left + at * pxPerSec, y: rowY };
  await carry('.textPanel__tile[data-text-tile]', inside);
  await waitFor('the text held over the lanes', () => page.evaluate(`document.querySelector('.timelineBlockDropGhost[data-kind="text"]') !== null`));
  await mouse('mouseReleased', inside.x, inside.y, 0);
  await waitFor(`the project file with a text clip at about ${at} s`, () => lifted().some((c) => c.text && Math.abs(c.connectStartSec - at) < 0.05), 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the text taken back', () => !lifted().some((c) => c.text), 15_000);
});

test('a group is picked whole by a rubber band and dragged whole by its slab; opened, a member drags alone; left with one clip it is ungrouped with its look baked in', async () => {
  await openProject('Groups talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  const saved = () => JSON.parse(readFileSync(groupsProject, 'utf8')).transcript.clips;
  const order = async () => (await layout()).cards.map((c) => c.id).join(' ');
  const slabSelector = 'button.timelineGroupSlab';
  const fitted = await waitFor('the fitted clips', async () => {
    const now = await layout();
    return now.cards.length === 3 && (await page.evaluate(`document.querySelector('${slabSelector}') !== null`)) && now;
  });
  const [first, second, third] = fitted.cards;
  const width = first.right - first.left;
  const rowY = (first.top + first.bottom) / 2;

  // A band from below the second clip's right end into its middle touches only that member.
  const startY = first.bottom + 2;
  await mouse('mouseMoved', second.right - 10, startY, 0);
  await mouse('mousePressed', second.right - 10, startY, 1);
  await mouse('mouseMoved', second.right - width / 4, rowY, 1);
  await mouse('mouseMoved', second.left + width / 3, rowY, 1);
  await mouse('mouseReleased', second.left + width / 3, rowY, 0);
  await waitFor('the band picked the whole group', async () => (await selectedIds()) === 'c1 c2');
  assert.ok(third.left >= second.right - 1, 'the third clip lies outside the band');

  // Dragged by its slab past the third clip, the closed group moves whole.
  const onSlab = await pointOn(slabSelector);
  await dragBy(onSlab, { x: onSlab.x + 1.6 * width, y: onSlab.y });
  await waitFor('the group moved past the third clip', async () => (await order()) === 'c3 c1 c2');
  await waitFor('the project file in the new order', () => saved().map((c) => c.id).join(' ') === 'c3 c1 c2', 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the group move undone', async () => (await order()) === 'c1 c2 c3');

  // Opened by a double-click, its first member drags alone to the end and stays in the group.
  const openGroupBy = async (slabPoint) => {
    for (const clickCount of [1, 2]) {
      await page.client.Input.dispatchMouseEvent({ type: 'mousePressed', ...slabPoint, button: 'left', buttons: 1, clickCount });
      await page.client.Input.dispatchMouseEvent({ type: 'mouseReleased', ...slabPoint, button: 'left', buttons: 0, clickCount });
    }
    await waitFor('the group open', () => page.evaluate(`document.querySelector('.timelineGroupFrame') !== null && document.querySelector('${slabSelector}') === null`));
  };
  await openGroupBy(await pointOn(slabSelector));
  const member = await pointOn(cardSelector('c1'));
  await dragBy(member, { x: member.x + 2.4 * width, y: member.y });
  await waitFor('the member moved alone to the end', async () => (await order()) === 'c2 c3 c1');
  await waitFor('the project file with the member moved and still grouped', () => {
    const clips = saved();
    return clips.map((c) => `${c.id}:${c.linkGroupId ?? '-'}`).join(' ') === 'c2:g1 c3:- c1:g1';
  }, 15_000);

  // Closed again, the group with the third clip between its members is pulled together behind its
  // first member and moved past the third clip by one drag of its slab, which one Ctrl+Z takes back.
  await key('Escape', 'Escape', 27);
  await waitFor('the group closed', () => page.evaluate(`document.querySelector('.timelineGroupFrame') === null && document.querySelector('${slabSelector}') !== null`));
  const apart = await pointOn(slabSelector);
  await dragBy(apart, { x: apart.x + 1.6 * width, y: apart.y });
  await waitFor('the group pulled together and moved past the third clip', async () => (await order()) === 'c3 c2 c1');
  await waitFor('the project file with the group together after the third clip', () => {
    const clips = saved();
    return clips.map((c) => `${c.id}:${c.linkGroupId ?? '-'}`).join(' ') === 'c3:- c2:g1 c1:g1';
  }, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the pulling and the move undone in one step', async () => (await order()) === 'c2 c3 c1');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the member move undone', async () => (await order()) === 'c1 c2 c3');
  await openGroupBy(await pointOn(slabSelector));

  // Deleting the second member from the open group leaves one clip: it is ungrouped, and the
  // group's half opacity over its own 80 % becomes its own 40 %.
  await clickCard('c2');
  await waitFor('the member selected alone', async () => (await selectedIds()) === 'c2');
  await key('Delete', 'Delete', 46);
  await waitFor('the member deleted', async () => (await order()) === 'c1 c3');
  let seen;
  await waitFor('the project file with the last clip ungrouped and its look baked in', () => {
    seen = saved()[0];
    return saved().length === 2 && seen.linkGroupId === undefined && seen.groupLook === undefined && seen.opacity === 40;
  }, 15_000).catch((error) => {
    throw new Error(`${error.message} (the first clip read ${JSON.stringify(seen)})`);
  });
  assert.equal(await page.evaluate(`document.querySelectorAll('.timelineGroupFrame, ${slabSelector}').length`), 0, 'no group is drawn');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the group back with its look', () => {
    const clips = saved();
    return clips.length === 3 && clips[0].linkGroupId === 'g1' && clips[0].opacity === 80 && clips[0].groupLook?.opacity === 50;
  }, 15_000);
});

test('a closed group whose members stand apart is pulled together by a drag of its slab and moved, its upper-track member coming along, and Ctrl+Z takes it all back', async () => {
  await openProject('Apart talk');
  await waitFor('three clips on the storyline and one above', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@1', 30_000);
  await setMagnet(true);
  await pressFit();
  const saved = () => JSON.parse(readFileSync(apartProject, 'utf8')).transcript;
  const file = () => {
    const { clips, liftedClips = [] } = saved();
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${c.connectStartSec}`).join(' ')}`;
  };
  const slabSelector = 'button.timelineGroupSlab';
  const fitted = await waitFor('the fitted clips under the group slab', async () => {
    const now = await layout();
    return now.cards.length === 4 && (await page.evaluate(`document.querySelector('${slabSelector}') !== null`)) && now;
  });
  const width = fitted.cards[0].right - fitted.cards[0].left;

  // 1.6 clip widths to the right: the group, pulled together behind its first clip, lands after the
  // clip that stood between its members, 2 s later, and its member above moves on by those 2 s.
  const onSlab = await pointOn(slabSelector);
  await dragBy(onSlab, { x: onSlab.x + 1.6 * width, y: onSlab.y });
  let seen;
  await waitFor('the project file with the group together after the middle clip and its upper member 2 s on', () => (seen = file()) === 'c2 c1 c3 | u1@4.5', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
  assert.equal(await shape(), 'c2@0 c1@0 c3@0 u1@1', 'the timeline shows the new order');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the pulling and the move taken back in one step', () => (seen = file()) === 'c1 c2 c3 | u1@2.5', 15_000).catch((error) => {
    throw new Error(`${error.message} (it read ${seen})`);
  });
});

test('a keyframe diamond\'s menu takes the playhead to the key, sets its ease from the Easing rows and deletes it, each undone by Ctrl+Z', async () => {
  await openProject('Keyed talk');
  await waitFor('two clips on the storyline', async () => (await shape()) === 'c1@0 c2@0', 30_000);
  await pressFit();
  const keys = () => JSON.parse(readFileSync(keyedProject, 'utf8')).transcript.clips[0].keyframes?.opacity ?? [];
  const diamond = `${cardSelector('c1')} .timelineKeyframe[data-key-time="0.5"]`;
  const menuRows = () =>
    page.evaluate(`(() => {
      const m = document.querySelector('[role="menu"]');
      return m && { label: m.getAttribute('aria-label'), rows: [...m.querySelectorAll('[role="menuitem"], [role="menuitemradio"]')].map((b) => b.textContent + (b.getAttribute('aria-checked') === 'true' ? ' (checked)' : '')) };
    })()`);
  const openKeyMenu = async () => {
    await rightClick(await waitFor('the diamond of the first key', () => pointOn(diamond)));
    return waitFor('the keyframe menu', menuRows);
  };

  let menu = await openKeyMenu();
  assert.deepEqual(menu.rows, ['Open in Inspector', 'Easing', 'Delete keyframe']);
  assert.match(menu.label, /^Keyframe at /);
  const playhead = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  await waitFor('the playhead at the key', async () => Math.abs((await playhead()) - 0.5) < 0.02);

  await choose('Easing');
  menu = await waitFor('the eases', async () => ((await menuRows())?.rows.length ?? 0) > 3 && menuRows());
  assert.deepEqual(menu.rows, ['Open in Inspector', 'Easing', 'Linear · Recommended (checked)', 'Ease In', 'Ease Out', 'Ease In and Out', 'Delete keyframe']);
  await press(page, 'Ease In', '[role="menu"] [role="menuitemradio"]', 'Ease In');
  await waitFor('the project file with the first key eased in', () => keys()[0]?.ease === 'easeIn' && keys()[1]?.ease === undefined, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the ease undone', () => keys().length === 2 && keys()[0].ease === undefined, 15_000);

  await openKeyMenu();
  await choose('Delete keyframe');
  await waitFor('the project file with one key left', () => keys().length === 1 && keys()[0].t === 1.5, 15_000);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the key back', () => keys().length === 2, 15_000);
});

test('a closed group\'s own keys are drawn as diamonds on its slab: a click takes the playhead there and selects the key and the group, Delete removes it from every member, Ctrl+Z brings it back', async () => {
  await openProject('Keyed group talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await pressFit();
  const looks = () => JSON.parse(readFileSync(keyedGroupProject, 'utf8')).transcript.clips.slice(0, 2).map((c) => (c.groupLook?.keyframes?.opacity ?? []).map((k) => k.t).join(','));
  const diamond = (t) => `.timelineGroupKeyframes .timelineKeyframe[data-group-id="g1"][data-key-time="${t}"]`;
  // The second key sits 3 s into the group, a clip and a half in: over the second member's middle.
  const places = await waitFor('both group keys drawn over the slab', () =>
    page.evaluate(`(() => {
      const keys = [1, 3].map((t) => document.querySelector('${diamond('T')}'.replace('T', t))?.getBoundingClientRect());
      const second = document.querySelector('${cardSelector('c2')}')?.getBoundingClientRect();
      return keys.every(Boolean) && second ? { first: keys[0].left + keys[0].width / 2, second: keys[1].left + keys[1].width / 2, middle: second.left + second.width / 2 } : null;
    })()`),
  );
  assert.ok(Math.abs(places.second - places.middle) < 4, `the key at 3 s over the second member's middle (${JSON.stringify(places)})`);
  assert.ok(places.first < places.second, 'the keys in time order');

  const at = await pointOn(diamond(1));
  await mouse('mouseMoved', at.x, at.y, 0);
  await mouse('mousePressed', at.x, at.y, 1);
  await mouse('mouseReleased', at.x, at.y, 0);
  const playhead = () => page.evaluate(`Number(document.querySelector('.timelinePlayheadCaret')?.getAttribute('aria-valuenow') ?? NaN)`);
  await waitFor('the playhead at the key', async () => Math.abs((await playhead()) - 1) < 0.02);
  await waitFor('the key selected, and the group with it', async () =>
    (await page.evaluate(`document.querySelector('${diamond(1)}')?.getAttribute('aria-pressed')`)) === 'true' && (await selectedIds()) === 'c1 c2');
  await key('Delete', 'Delete', 46);
  await waitFor('the key gone from every member\'s look', () => looks().join(' ') === '3 3', 15_000);
  assert.equal(await shape(), 'c1@0 c2@0 c3@0', 'the clips stay');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the key back on both members', () => looks().join(' ') === '1,3 1,3', 15_000);

  // Enter on a focused key does what a click does: the playhead goes there and the key is selected.
  await waitFor('the second key focused', () => page.evaluate(`(() => { const d = document.querySelector('${diamond(3)}'); d?.focus(); return d !== null && document.activeElement === d; })()`));
  await key('Enter', 'Enter', 13);
  await waitFor('the playhead at the second key', async () => Math.abs((await playhead()) - 3) < 0.02);
  await waitFor('the second key selected alone', async () =>
    (await page.evaluate(`document.querySelector('${diamond(3)}')?.getAttribute('aria-pressed')`)) === 'true' && (await page.evaluate(`document.querySelector('${diamond(1)}')?.getAttribute('aria-pressed')`)) === 'false');
});

test('a closed group is taken to another track whole by a drag of its slab: one on track 1 up to a new track 2, one of storyline clips up onto track 1, each undone by Ctrl+Z', async () => {
  await openProject('Stacked groups talk');
  await waitFor('three clips on the storyline and two above', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@1 u2@1', 30_000);
  await setMagnet(true);
  await pressFit();
  const file = () => {
    const { clips, liftedClips = [] } = JSON.parse(readFileSync(stackedProject, 'utf8')).transcript;
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${+c.connectStartSec.toFixed(2)}/${c.videoTrack}:${c.linkGroupId}`).join(' ')}`;
  };
  const slab = (group) => `button.timelineGroupSlab[data-group-id="${group}"]`;
  const rows = await waitFor('both group slabs over the fitted rows', async () => {
    const now = await layout();
    const both = await page.evaluate(`document.querySelector('${slab('g1')}') !== null && document.querySelector('${slab('g2')}') !== null`);
    return both && now.rows.length === 2 && now.rows;
  });
  const upper = rows.find((r) => r.track === 1);
  let seen;
  const expectFile = (what, want) =>
    waitFor(what, () => (seen = file()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });

  // Straight up from track 1, above the top row: both members go onto a new track 2, keeping their times.
  const onUpper = await pointOn(slab('g1'));
  await dragBy(onUpper, { x: onUpper.x, y: upper.top - (upper.bottom - upper.top) / 2 });
  await waitFor('the upper group on track 2', async () => (await shape()) === 'c1@0 c2@0 c3@0 u1@2 u2@2');
  await expectFile('the project file with the upper group on track 2', 'c1 c2 c3 | u1@4/2:g1 u2@5/2:g1');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the move between tracks undone', 'c1 c2 c3 | u1@4/1:g1 u2@5/1:g1');

  // Straight up from the storyline onto track 1: the storyline group is lifted whole, the storyline
  // closing behind it.
  const onStory = await pointOn(slab('g2'));
  await dragBy(onStory, { x: onStory.x, y: (upper.top + upper.bottom) / 2 });
  await waitFor('the storyline group on track 1', async () => (await shape()) === 'c3@0 c1@1 c2@1 u1@1 u2@1');
  await expectFile('the project file with the storyline group lifted', 'c3 | u1@4/1:g1 u2@5/1:g1 c1@0/1:g2 c2@2/1:g2');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the lift undone', 'c1 c2 c3 | u1@4/1:g1 u2@5/1:g1');
});

test('two selected storyline clips move as one block by the drag of either, and are lifted together onto track 1, each undone by Ctrl+Z', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  const file = () => {
    const { clips, liftedClips = [] } = JSON.parse(readFileSync(trioProject, 'utf8')).transcript;
    return `${clips.map((c) => c.id).join(' ')} | ${liftedClips.map((c) => `${c.id}@${+c.connectStartSec.toFixed(2)}/${c.videoTrack}`).join(' ')}`;
  };
  let seen;
  const expectFile = (what, want) =>
    waitFor(what, () => (seen = file()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  await clickCard('c1');
  await clickCard('c3', 2);
  await waitFor('the first and last clips selected', async () => (await selectedIds()) === 'c1 c3');
  const { cards } = await layout();
  const width = cards[0].right - cards[0].left;

  // A clip width to the right by the last one: the pair, pulled together, lands after the middle clip.
  const onLast = await pointOn(cardSelector('c3'));
  await dragBy(onLast, { x: onLast.x + width, y: onLast.y });
  await expectFile('the project file with the pair after the middle clip', 'c2 c1 c3 | ');
  assert.equal(await selectedIds(), 'c1 c3', 'the selection stays on the pair');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the move undone', 'c1 c2 c3 | ');

  // Straight up by the first one onto track 1: both are lifted at their times, the storyline closing.
  const rows = (await layout()).rows;
  const story = rows.find((r) => r.track === 0);
  const onFirst = await pointOn(cardSelector('c1'));
  await dragBy(onFirst, { x: onFirst.x, y: story.top - (story.bottom - story.top) / 2 });
  await expectFile('the project file with the pair on track 1', 'c2 | c1@0/1 c3@4/1');
  await key('z', 'KeyZ', 90, 2);
  await expectFile('the lift undone', 'c1 c2 c3 | ');
});

test('a clip held mid-drag floats over a dashed ghost of where it lands, the magnet over the stretch it pulls shut, a new track row opening above; let go it lands there', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await setMagnet(true);
  await pressFit();
  await clickCard('c1');
  await waitFor('the first clip selected alone', async () => (await selectedIds()) === 'c1');
  const { cards, rows } = await layout();
  const pxPerSec = (cards[0].right - cards[0].left) / 2;
  const story = rows.find((r) => r.track === 0);
  const marks = () =>
    page.evaluate(`(() => {
      const box = (e) => { if (!e) return null; const b = e.getBoundingClientRect(); return { left: b.left, right: b.right, top: b.top, bottom: b.bottom }; };
      const card = document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="c1"]');
      const ghost = document.querySelector('.timelineDropGhost');
      const pull = document.querySelector('.timelineMagnetPull');
      return {
        clipDrag: document.querySelector('.timelineInner').hasAttribute('data-clip-drag'),
        card: {
          ...box(card),
          dragging: card.hasAttribute('data-dragging'),
          track: card.dataset.trackDragging ?? null,
          row: card.closest('[data-video-track]').dataset.videoTrack,
          // The row the card shows on: where its middle stands.
          shownOn: [...document.querySelectorAll('.filmstripLane[data-video-track]')].find((r) => { const b = r.getBoundingClientRect(), c = card.getBoundingClientRect(); return b.height > 0 && (c.top + c.bottom) / 2 >= b.top && (c.top + c.bottom) / 2 < b.bottom; })?.dataset.videoTrack ?? null,
        },
        ghost: ghost && { ...box(ghost), row: ghost.closest('[data-video-track]').dataset.videoTrack },
        line: box(ghost?.querySelector('.timelineDropLine')),
        pull: pull && { ...box(pull), row: pull.closest('[data-video-track]').dataset.videoTrack, motion: pull.dataset.motion ?? null },
        pulling: document.querySelector('.timelineToolbar button[aria-label="Magnetic timeline"]').hasAttribute('data-pulling'),
        sliding: ['c2', 'c3'].filter((id) => document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="' + id + '"]')?.getAnimations().length > 0),
        slots: [...document.querySelectorAll('.filmstripLane[data-video-track-slot]')].map((r) => r.dataset.videoTrack + (r.hasAttribute('data-open') ? ' open ' : ' shut ') + Math.round(r.getBoundingClientRect().height)),
      };
    })()`);
  const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 3, `${what}: ${a} against ${b}`);

  // Held from 2.5 s on, the first clip would land between the other two at 2 s: it floats half a
  // second right of its ghost, and the magnet marks the half second it pulls the clip back.
  const grab = await pointOn(cardSelector('c1'));
  const held = { x: grab.x + 2.5 * pxPerSec, y: grab.y };
  await mouse('mouseMoved', grab.x, grab.y, 0);
  await mouse('mousePressed', grab.x, grab.y, 1);
  for (let i = 1; i <= 12; i += 1) {
    await mouse('mouseMoved', grab.x + ((held.x - grab.x) * i) / 12, grab.y, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  let seen;
  const holding = (what, ok) =>
    waitFor(what, async () => ok((seen = await marks()))).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
  await holding('the ghost of the landing place', (m) => m.ghost && m.pull && m.card.dragging && Math.abs(m.ghost.left - (story.left + 2 * pxPerSec)) <= 3);
  assert.equal(seen.clipDrag, true, 'the timeline marks the running clip drag');
  assert.equal(seen.ghost.row, '0');
  near(seen.ghost.right - seen.ghost.left, 2 * pxPerSec, 'the ghost is as long as the clip');
  near(seen.line.left + 1, seen.ghost.left, 'the line stands at the ghost\'s start');
  near(seen.card.left, seen.ghost.left + 0.5 * pxPerSec, 'the clip floats where it is held');
  assert.equal(seen.pull.row, '0');
  near(seen.pull.left, seen.ghost.left, 'the pull starts where the clip lands');
  near(seen.pull.right, seen.card.left, 'the pull ends where the clip is held');
  assert.equal(seen.pulling, true, 'the magnet button shows the pull');
  assert.deepEqual(seen.slots, ['1 shut 0'], 'a row for a new track stands ready, without height');

  // Taken above the storyline the clip goes onto the row of a new track 1, which opens; with the
  // magnet on, the clips after it hold and then glide into its place under the magnet's pull.
  const reducedMotion = await page.evaluate(`matchMedia('(prefers-reduced-motion: reduce)').matches`);
  await mouse('mouseMoved', held.x, story.top - 12, 1);
  await holding('the new track row open', (m) => m.slots.some((r) => r.startsWith('1 open')) && (reducedMotion || (m.pull?.motion === 'settle' && m.sliding.length === 2)));
  assert.equal(seen.card.row, '0', 'the card stays in its own row');
  assert.equal(seen.card.shownOn, '1', 'the card floats onto the row it would land on');
  assert.equal(seen.card.track, 'video', 'the card is marked as carried to another track');
  assert.equal(seen.ghost, null, 'a lift has no landing ghost');
  if (!reducedMotion) {
    assert.equal(seen.pull.row, '0', 'the pull stands on the storyline');
    near(seen.pull.left, story.left, 'the pull starts where the lifted clip stood');
  }

  // Back on the storyline and let go: it lands at the ghost, and the marks go.
  for (let i = 1; i <= 4; i += 1) {
    await mouse('mouseMoved', held.x, story.top - 12 + ((held.y - story.top + 12) * i) / 4, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await holding('the ghost back on the storyline', (m) => m.ghost && m.ghost.row === '0' && m.slots.every((r) => r.includes('shut')));
  // The lift's pull has gone before the drop's own settling pull is looked for.
  await holding('the pull of the lift gone', (m) => m.pull?.motion !== 'settle');
  // The settling pull lives about a second: an observer notes it as it comes.
  await page.evaluate(`(() => {
    window.__settlingPull = false;
    const seen = new MutationObserver(() => {
      if (!document.querySelector('.timelineMagnetPull[data-motion="settle"]')) return;
      window.__settlingPull = true;
      seen.disconnect();
    });
    seen.observe(document.querySelector('.timelineInner'), { subtree: true, childList: true, attributes: true });
  })()`);
  await mouse('mouseReleased', held.x, held.y, 0);
  await waitFor('the clip between the other two', async () => (await shape()) === 'c2@0 c1@0 c3@0');
  const reduced = await page.evaluate(`matchMedia('(prefers-reduced-motion: reduce)').matches`);
  const after = await marks();
  assert.equal(after.clipDrag, false);
  assert.equal(after.ghost, null);
  assert.equal(after.card.dragging, false);
  assert.deepEqual(after.slots, []);
  if (!reduced) {
    await waitFor('the magnet over the closed stretch while the clip settles', () => page.evaluate('window.__settlingPull'));
    await waitFor('the settled pull gone', async () => (await marks()).pull === null);
  }
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the move undone', async () => (await shape()) === 'c1@0 c2@0 c3@0');
});

test('Alt and an arrow move the selected clip a place earlier or later, each undone by Ctrl+Z, two selected clips are refused, and a press dropped by Escape drags nothing', async () => {
  await openProject('Trio talk');
  await waitFor('three clips on the storyline', async () => (await shape()) === 'c1@0 c2@0 c3@0', 30_000);
  await pressFit();
  const order = () => JSON.parse(readFileSync(trioProject, 'utf8')).transcript.clips.map((c) => c.id).join(' ');
  let seen;
  const expectOrder = (what, want) =>
    waitFor(what, () => (seen = order()) === want, 15_000).catch((error) => {
      throw new Error(`${error.message} (it read ${seen})`);
    });
  await key('Escape', 'Escape', 27);
  // The case before moved these clips and took the move back just before the project closed; the
  // file can still hold the moved order for a moment after the project opens again.
  await expectOrder('the project file in its first order', 'c1 c2 c3');

  // Two clips selected: the keys say why they do nothing.
  await clickCard('c1');
  await clickCard('c3', 2);
  await waitFor('two clips selected', async () => (await selectedIds()) === 'c1 c3');
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await noticeShown('Select one clip to move it with the keyboard.');
  assert.equal(order(), 'c1 c2 c3', 'nothing moved');

  await clickCard('c2');
  await waitFor('the middle clip selected', async () => (await selectedIds()) === 'c2');
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await expectOrder('the project file with the middle clip moved last', 'c1 c3 c2');
  assert.equal(await selectedIds(), 'c2', 'the moved clip stays selected');
  await key('ArrowLeft', 'ArrowLeft', 37, 1);
  await key('ArrowLeft', 'ArrowLeft', 37, 1);
  await expectOrder('the project file with the clip moved two places back to the front', 'c2 c1 c3');
  await key('z', 'KeyZ', 90, 2);
  await expectOrder('one place taken back', 'c1 c2 c3');
  await key('z', 'KeyZ', 90, 2);
  await expectOrder('the other taken back', 'c1 c3 c2');
  await key('y', 'KeyY', 89, 2);
  await key('y', 'KeyY', 89, 2);
  await expectOrder('both redone', 'c2 c1 c3');


  // A press on the first card, Escape before it became a drag, then the pointer walked two clips to
  // the right and let go: the press is gone, so the walk moves nothing, and the clip stays selected.
  await key('Escape', 'Escape', 27);
  await clickCard('c2');
  await waitFor('the first clip alone selected', async () => (await selectedIds()) === 'c2');
  const { cards } = await layout();
  const width = cards[0].right - cards[0].left;
  const from = await pointOn(cardSelector('c2'));
  await mouse('mouseMoved', from.x, from.y, 0);
  await mouse('mousePressed', from.x, from.y, 1);
  await mouse('mouseMoved', from.x + 3, from.y, 1);
  await key('Escape', 'Escape', 27);
  for (let i = 1; i <= 12; i += 1) {
    await mouse('mouseMoved', from.x + (2.6 * width * i) / 12, from.y, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.equal(await shape(), 'c2@0 c1@0 c3@0', 'no drag preview after the Escape');
  await mouse('mouseReleased', from.x + 2.6 * width, from.y, 0);
  assert.equal(await selectedIds(), 'c2', 'the Escape was the press\'s: the selection stays');
  // A move by key right after shows the file held no drag: the clip moves from the front.
  await key('ArrowRight', 'ArrowRight', 39, 1);
  await expectOrder('the project file with only the key move', 'c1 c2 c3');
  // The refusal's notice would stand over the project cards the next case clicks.
  await waitFor('the notices gone', async () => (await snackbars()).length === 0, 15_000);
});

// Closes the open project and opens the project `name` from the home screen; the oldest projects
// stand last in the list, below the fold of the window, so the card is scrolled into view first.
async function openProject(name) {
  await openMenu(page, 'file');
  await chooseMenuItem(page, 'close-project');
  await openProjectCard(page, name);
}

// Turns the timeline's magnet on or off, once the toolbar is there.
async function setMagnet(on) {
  const magnet = () => page.evaluate(`document.querySelector('.timelineToolbar button[aria-pressed]')?.getAttribute('aria-pressed') ?? null`);
  await waitFor('the toolbar', async () => (await magnet()) !== null, 30_000);
  if ((await magnet()) !== String(on)) await press(page, 'Magnetic timeline', '.timelineToolbar button', 'Magnetic timeline');
  await waitFor(`the magnet ${on ? 'on' : 'off'}`, async () => (await magnet()) === String(on));
}

// The magnet closes a project's gaps (in its file too) as it opens, so it is turned off first, in
// whichever project is open, before the project `name` is opened.
async function openWithMagnetOff(name) {
  if (!(await page.evaluate(`document.querySelector('.timelineToolbar') !== null`))) {
    await press(page, 'the project card', 'button.lq-project-name', 'Open Walk talk');
  }
  await setMagnet(false);
  await openProject(name);
}

test('a muted sound shows its badge, a gap tells its length, trim handles tell their side, the track bar scrolls overflowing rows, Delete shows its threat, and Text adds a text', async () => {
  await openWithMagnetOff('View talk');
  let opened;
  await waitFor('the storyline and the two upper clips', async () => (opened = await shape()) === 'c1@0 c2@0 u1@1 u3@1 u2@2', 30_000).catch((error) => {
    throw new Error(`${error.message} (it showed ${opened})`);
  });
  await pressFit();
  const nodes = () =>
    page.evaluate(`(() => {
      const card = (id) => document.querySelector('${cardSelector('ID')}'.replace('ID', id));
      const handles = [...card('c2').querySelectorAll('.timelineTrimHandle')];
      return {
        muted: ['c1', 'c2'].map((id) => card(id)?.querySelector('.timelineClipAudioStrip [data-sound-muted]') !== null),
        gap: document.querySelector('.timelineGapRegion')?.title ?? null,
        handles: handles.map((h) => [h.dataset.side, h.title, getComputedStyle(h).display !== 'none']),
      };
    })()`);
  // The toolbar keeps within its card, and only a card 820 px wide shows words beside the icons.
  const bar = await page.evaluate(`(() => {
    const card = document.querySelector('.timelineCard').getBoundingClientRect();
    const buttons = [...document.querySelectorAll('.timelineToolbar button')].map((b) => b.getBoundingClientRect());
    const words = [...document.querySelectorAll('.timelineToolLabel')].map((l) => [l.textContent, getComputedStyle(l).display !== 'none']);
    return { width: card.width, inside: buttons.every((b) => b.left >= card.left - 0.5 && b.right <= card.right + 0.5), words };
  })()`);
  assert.ok(bar.inside, `every toolbar button inside the ${bar.width} px card`);
  assert.deepEqual(bar.words, ['Split', 'Delete', 'Voiceover', 'Text'].map((word) => [word, bar.width >= 820]));
  const shown = await nodes();
  assert.deepEqual(shown.muted, [true, false], 'the badge on the muted clip only');
  assert.equal(shown.gap, 'Gap · 1.0s of black/silence — right-click to close');
  assert.deepEqual(shown.handles, [
    ['in', 'Drag to trim or restore the start', true],
    ['out', 'Drag to trim or restore the end', true],
  ]);

  // At its least height the timeline cannot show all four rows, so the track bar stands beside them.
  const handleKey = async (name, code) => {
    await page.evaluate(`document.querySelector('.timelineResizeHandle').focus()`);
    const codes = { End: 35, Home: 36 };
    for (const type of ['keyDown', 'keyUp']) await page.client.Input.dispatchKeyEvent({ type, key: name, code, windowsVirtualKeyCode: codes[code] });
  };
  const tracks = () =>
    page.evaluate(`(() => {
      const s = document.querySelector('.timelineScroll');
      const thumb = document.querySelector('.timelineVLaneThumb');
      return { bar: thumb !== null, top: s.scrollTop, max: s.scrollHeight - s.clientHeight, marked: s.hasAttribute('data-v-scroll'), now: Number(thumb?.getAttribute('aria-valuenow') ?? NaN) };
    })()`);
  await handleKey('End', 'End');
  await waitFor('the track bar beside overflowing rows', async () => {
    const t = await tracks();
    return t.bar && t.marked && t.max > 1;
  });
  await page.evaluate(`document.querySelector('.timelineVLaneThumb').focus()`);
  await key('End', 'End', 35);
  await waitFor('the rows scrolled to their end by the thumb', async () => {
    const t = await tracks();
    return t.top === t.max && t.now === 100;
  });
  await key('Home', 'Home', 36);
  await waitFor('the rows back at their top', async () => (await tracks()).top === 0);
  // Back at its own height, the bar stands there only if the rows still overflow.
  await handleKey('Home', 'Home');
  await waitFor('the track bar standing exactly while the rows overflow', async () => {
    const t = await tracks();
    return t.bar === (t.max > 1) && t.marked === t.bar;
  });

  // Pointing at Delete marks the selected card, and only it, as the one a delete would take.
  // The top row is in view with the rows scrolled to their top.
  await clickCard('u2');
  await waitFor('the clip on video track 2 selected', async () => (await selectedIds()) === 'u2');
  const threatened = () => page.evaluate(`[...document.querySelectorAll('.timelineClipCard[data-threatened]')].map((c) => c.dataset.clipId + ':' + c.dataset.lane).sort().join(' ')`);
  const del = await pointOn('.timelineToolbar button[aria-label="Delete"]');
  await mouse('mouseMoved', del.x, del.y, 0);
  await waitFor('that clip threatened by Delete', async () => (await threatened()) === 'u2:video');
  await mouse('mouseMoved', del.x, del.y - 120, 0);
  await waitFor('no threat once the pointer leaves Delete', async () => (await threatened()) === '');

  // In a card's menu the deletes show what they would take, by the keyboard's focus or the pointer:
  // closing the gap also takes the upper clips over it, and washes the part of the one reaching in.
  const threat = () =>
    page.evaluate(`(() => {
      const card = document.querySelector('${cardSelector('u3')}').getBoundingClientRect();
      const washes = [...document.querySelectorAll('[data-threat-wash]')].map((w) => {
        const r = w.getBoundingClientRect();
        return w.closest('.timelineClipCard').dataset.clipId + ' ' + ((r.left - card.left) / card.width).toFixed(1) + '+' + (r.width / card.width).toFixed(1);
      });
      return [...document.querySelectorAll('.timelineClipCard[data-threatened][data-lane="video"]')].map((c) => c.dataset.clipId).sort().concat(washes).join(' ');
    })()`);
  const menuItem = (label) =>
    page.evaluate(`(() => {
      const item = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === ${JSON.stringify(label)});
      const r = item.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
  const threatIs = async (what, expected) => {
    let seen;
    await waitFor(what, async () => (seen = await threat()) === expected).catch((error) => {
      throw new Error(`${error.message} (it showed "${seen}")`);
    });
  };
  // The storyline row is at the rows' end; a scroll closes menus, so it is awaited first.
  await page.evaluate(`new Promise((done) => {
    const rows = document.querySelector('.timelineScroll');
    if (rows.scrollTop >= rows.scrollHeight - rows.clientHeight - 1) return done();
    rows.addEventListener('scroll', () => done(), { once: true });
    rows.scrollTop = rows.scrollHeight;
  })`);
  const c2Items = await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  assert.deepEqual(c2Items.slice(-2), ['Delete clip', 'Delete clip and close gap']);
  await key('ArrowUp', 'ArrowUp', 38);
  await threatIs('the focused Delete clip and close gap threatening the clip and cutting the upper one', 'c2 u3 0.3+0.7');
  await key('ArrowUp', 'ArrowUp', 38);
  await threatIs('the focused Delete clip threatening only the clip', 'c2');
  await key('Escape', 'Escape', 27);
  await threatIs('no threat once the menu closes', '');
  await openMenuOf('c2', '[role="menu"][aria-label^="Actions for Clip 2"]');
  const closing = await menuItem('Delete clip and close gap');
  await mouse('mouseMoved', closing.x, closing.y, 0);
  await threatIs('the pointed Delete clip and close gap threatening the clip and cutting the upper one', 'c2 u3 0.3+0.7');
  await mouse('mouseMoved', closing.x, closing.y - 400, 0);
  await threatIs('no threat once the pointer leaves the entry', '');
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', async () => page.evaluate(`document.querySelector('[role="menu"]') === null`));

  // Texts (like effects) show a name in place of pictures.
  const texts = () => page.evaluate(`document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id] .timelineClipName').length`);
  const before = await texts();
  await press(page, 'the Text button', '.timelineToolbar button[aria-label="Text"]');
  await waitFor('a text card added at the playhead', async () => (await texts()) === before + 1);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the text taken back', async () => (await texts()) === before);
});

test('empty space and an empty row are closed by their buttons, each undone by Ctrl+Z; cut words still playing and a text\'s entrance and exit are drawn on their cards, each removed from its menu', async () => {
  await openWithMagnetOff('Space talk');
  await waitFor('two storyline clips and one on video track 2', async () => (await shape()) === 'c1@0 c2@0 u1@2', 30_000);
  await pressFit();
  const empties = () =>
    page.evaluate(`(() => {
      const inner = document.querySelector('.timelineInner');
      return {
        hatches: [...document.querySelectorAll('.timelineEmptyGap')].map((h) => h.dataset.start + '-' + h.dataset.end),
        buttons: [...document.querySelectorAll('button.timelineEmptyDelete')].map((b) => b.getAttribute('aria-label') + ' | ' + b.title),
        emptyRows: [...document.querySelectorAll('[data-empty-track]')].map((r) => r.dataset.videoTrack ?? 'a' + r.dataset.audioTrack),
        rowMask: getComputedStyle(inner).getPropertyValue('--empty-gap-row-mask'),
      };
    })()`);
  await waitFor('the hatch and the empty row', async () => (await empties()).hatches.length === 1);
  const shown = await empties();
  assert.deepEqual(shown.hatches, ['2-3']);
  assert.deepEqual(shown.emptyRows, ['1']);
  assert.deepEqual(shown.buttons.sort(), [
    'Delete 1.0s gap | Delete 1.0s gap — closes the space on every track',
    'Delete video track 2 | Delete video track 2 — closes the empty row',
  ]);
  assert.match(shown.rowMask, /transparent/, 'the hatch masked over the empty row');

  const saved = () => JSON.parse(readFileSync(spaceProject, 'utf8')).transcript;
  // The rows may stand taller than the timeline: the button is scrolled into view first, as a user would.
  const clickOn = async (selector) => {
    await page.evaluate(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'nearest' })`);
    const { x, y } = await pointOn(selector);
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await page.client.Input.dispatchMouseEvent({ type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
    }
  };
  // The space goes from every track: the second clip follows the first, the upper clip stays.
  await clickOn('button.timelineEmptyDelete[aria-label="Delete 1.0s gap"]');
  await waitFor('the space closed in the project file', async () => {
    const t = saved();
    return !(t.clips[0].gapAfterSec > 0) && t.liftedClips[0].connectStartSec === 0.5;
  });
  await waitFor('no hatch left', async () => (await empties()).hatches.length === 0);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the space back in the project file', async () => saved().clips[0].gapAfterSec === 1);
  await waitFor('the hatch back', async () => (await empties()).hatches.length === 1);

  // The empty row goes: the clip on video track 3 above it moves down into its place.
  await clickOn('button.timelineEmptyDelete[aria-label="Delete video track 2"]');
  await waitFor('the upper clip on video track 1', async () => (await shape()) === 'c1@0 c2@0 u1@1');
  await waitFor('the track closed in the project file', async () => saved().liftedClips[0].videoTrack === 1);
  assert.deepEqual((await empties()).emptyRows, [], 'no empty row left');
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the upper clip back on video track 2', async () => (await shape()) === 'c1@0 c2@0 u1@2');
  await waitFor('the track back in the project file', async () => saved().liftedClips[0].videoTrack === 2);

  // Cut words that still play are marked on the storyline card, as one run from the first to the last.
  await openProject('Cut words talk');
  const cuts = () => page.evaluate(`[...document.querySelectorAll('${cardSelector('c1')} .timelineCut')].map((m) => m.title)`);
  await waitFor('the clip and the text', async () => (await shape()) === 'c1@0 t1@1', 30_000);
  await waitFor('the cut mark on the clip', async () => (await cuts()).length > 0, 30_000);
  assert.deepEqual(await cuts(), ['0.60–1.30s cut']);
  // The text's entrance and its mirrored exit are strips named by their animations.
  const strips = () => page.evaluate(`[...document.querySelectorAll('${cardSelector('t1')} .timelineTransitionBlock[data-strip]')].map((b) => b.dataset.edge + ' ' + b.title)`);
  assert.deepEqual(await strips(), [
    'in Entrance: Slide, up, 0.5s — click to edit, drag the inner edge to change its length',
    'out Exit: Slide, down, 0.5s — click to edit, drag the inner edge to change its length',
  ]);
  // A click on the strip selects the text and opens its entrance in the Animation tab, not a fade.
  const entrance = `${cardSelector('t1')} .timelineTransitionBlock[data-strip][data-edge="in"]`;
  const onStrip = await pointOn(entrance);
  await mouse('mouseMoved', onStrip.x, onStrip.y, 0);
  await mouse('mousePressed', onStrip.x, onStrip.y, 1);
  await mouse('mouseReleased', onStrip.x, onStrip.y, 0);
  await waitFor('the text selected', async () => (await selectedIds()) === 't1');
  const opened = () =>
    page.evaluate(`(() => {
      const panel = document.querySelector('.inspectorPanel');
      const part = panel?.querySelector('[data-inspector-section="animate_in"]');
      return part && {
        tab: panel.querySelector('[role="tab"][aria-selected="true"]')?.textContent,
        open: part.querySelector('details').open,
        revealed: part.getAttribute('data-revealed'),
        tile: part.querySelector('.textAnimation__tile[aria-pressed="true"]')?.getAttribute('aria-label'),
        direction: part.querySelector('select')?.value,
        selectedStrip: document.querySelector('${entrance}').hasAttribute('data-selected'),
      };
    })()`);
  let seen;
  await waitFor('the entrance revealed in the Animation tab', async () => (seen = await opened())?.revealed === 'true').catch((error) => {
    throw new Error(`${error.message} (the inspector shows ${JSON.stringify(seen)})`);
  });
  assert.deepEqual({ ...seen, revealed: undefined }, { tab: 'Animation', open: true, revealed: undefined, tile: 'Slide', direction: 'up', selectedStrip: false });
  // Its menu is named by the animation it removes.
  await rightClick(onStrip);
  const menu = await waitFor('the strip\'s menu', () =>
    page.evaluate(`(() => { const m = document.querySelector('[role="menu"]'); return m && { label: m.getAttribute('aria-label'), items: [...m.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent) }; })()`),
  );
  assert.deepEqual(menu, { label: 'Text entrance animation', items: ['Insert Gap', 'Remove entrance animation'] });
  await key('Escape', 'Escape', 27);
  await waitFor('the menu closed', () => page.evaluate(`document.querySelector('[role="menu"]') === null`));

  // The text's fade lengths and animation flags as the project file holds them.
  const text = () => {
    const t1 = JSON.parse(readFileSync(cutWordsProject, 'utf8')).transcript.liftedClips.find((c) => c.id === 't1');
    const flags = Object.entries(t1.text).filter(([k]) => /(In|Out)$/.test(k));
    return JSON.parse(JSON.stringify({ fadeInSec: t1.fadeInSec, fadeOutSec: t1.fadeOutSec, ...Object.fromEntries(flags) }));
  };
  const menuLabel = () => page.evaluate(`document.querySelector('[role="menu"]')?.getAttribute('aria-label') ?? null`);
  const openStripMenu = async (edge) => {
    await rightClick(await pointOn(`${cardSelector('t1')} .timelineTransitionBlock[data-strip][data-edge="${edge}"]`));
    await waitFor(`the ${edge} strip's menu`, async () => (await menuLabel()) === (edge === 'in' ? 'Text entrance animation' : 'Text exit animation'));
  };
  const removeFrom = async (edge, label) => {
    await openStripMenu(edge);
    await choose(label);
  };
  // The exit strip's press selects the text, so the inspector scrolls down to its exit part; the
  // strip's menu stays open meanwhile, as that scroll does not move the strip.
  const exitPartInView = () =>
    page.evaluate(`(() => {
      const pane = document.querySelector('.inspectorPanel__scroll');
      const part = pane?.querySelector('[data-inspector-section="animate_out"]');
      if (!part) return false;
      const shown = pane.getBoundingClientRect();
      const top = part.getBoundingClientRect().top;
      return pane.scrollTop > 0 && top >= shown.top - 1 && top < shown.bottom;
    })()`);
  await openStripMenu('out');
  await waitFor('the inspector scrolled to the exit part', exitPartInView);
  assert.equal(await menuLabel(), 'Text exit animation', 'the menu still open once the inspector scrolled');
  // The exit strip's menu removes the exit and ends the mirror, so the entrance does not bring it back.
  await choose('Remove exit animation');
  await waitFor('only the entrance in the project file', async () => isDeepStrictEqual(text(), { fadeInSec: 0.5, slideIn: 'up' }));
  await waitFor('only the entrance strip', async () => (await strips()).length === 1 && (await strips())[0].startsWith('in '));
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the mirrored exit back in the project file', async () => {
    const t = text();
    return t.outMatchesIn === true && t.fadeOutSec === 0.5 && t.slideIn === 'up';
  });
  await waitFor('both strips back', async () => (await strips()).length === 2);

  // Removing the entrance takes the exit that mirrors it along, as one step.
  await removeFrom('in', 'Remove entrance animation');
  await waitFor('no animation in the project file', async () => isDeepStrictEqual(text(), {}));
  await waitFor('no strip left', async () => (await strips()).length === 0);
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the entrance and its mirror back in the project file', async () => {
    const t = text();
    return t.outMatchesIn === true && t.fadeInSec === 0.5 && t.fadeOutSec === 0.5 && t.slideIn === 'up';
  });
});

// Keeps the first ghost the timeline's rows show from now on, with what plays on the page at that
// moment: the cards' and the playhead's running animations and the used space's end, as drawn and as laid.
const watchGhost = () =>
  page.evaluate(`(() => {
    window.__ghostSeen = null;
    const inner = document.querySelector('.timelineInner');
    const running = (element) => (element?.getAnimations() ?? []).filter((a) => a.playState === 'running').length;
    const observer = new MutationObserver(() => {
      const ghost = inner.querySelector('.timelineDeleteGhost[data-delete-key]');
      if (!ghost) return;
      observer.disconnect();
      window.__ghostSeen = {
        key: ghost.dataset.deleteKey,
        motion: ghost.dataset.deleteMotion ?? null,
        row: ghost.closest('[data-video-track]')?.dataset.videoTrack ?? null,
        copied: ghost.querySelector('.timelineClipCard[inert][aria-hidden="true"]:not([data-clip-id])') !== null,
        cards: Object.fromEntries([...inner.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]')].map((c) => [c.dataset.clipId, running(c)])),
        playhead: running(inner.querySelector('.timelinePlayhead')),
        spaceDrawn: parseFloat(getComputedStyle(inner).getPropertyValue('--space-k')),
        spaceLaid: parseFloat(inner.style.getPropertyValue('--space-k')),
      };
    });
    observer.observe(inner, { childList: true, subtree: true });
  })()`);
const ghostSeen = () => waitFor('a ghost in the rows', () => page.evaluate('window.__ghostSeen'), 10_000);
const noGhost = () => waitFor('the ghosts gone', () => page.evaluate(`document.querySelector('.timelineDeleteGhost') === null`), 5_000);
const space = () =>
  page.evaluate(`(() => {
    const inner = document.querySelector('.timelineInner');
    return { drawn: parseFloat(getComputedStyle(inner).getPropertyValue('--space-k')), laid: parseFloat(inner.style.getPropertyValue('--space-k')), width: parseFloat(inner.style.width) };
  })()`);

test('words cut from the middle of a clip dissolve as a piece inside the card while the tail and the playhead slide left; a deletion glides the used space in; undone, the piece is laid back', async () => {
  await openProject('Cut motion talk');
  await waitFor('the clip', async () => (await shape()) === 'c1@0', 30_000);
  const transcriptShown = await page.evaluate(`document.querySelector('button[title="Transcript panel"]')?.getAttribute('aria-pressed') === 'true' && !document.querySelector('#left-panel').hidden`);
  if (!transcriptShown) await press(page, 'the Transcript view', '.lq-activity-left .lq-activity-button', 'Transcript');
  const word = await waitFor('the word "two"', () => transcriptWordBox(page, 1));
  // Zoomed out of the fit, the lane is as long as the clips, so a shorter storyline ends the used space earlier.
  await press(page, 'Zoom out', '.timelineToolbar button', 'Zoom out');
  await waitFor('the lane narrower than the view', async () => (await space()).width < (await page.evaluate(`document.querySelector('.timelineScroll').clientWidth`)) - 50);
  // The playhead stands in the part after the words, which the cut moves left.
  const ruler = (await state()).ruler;
  await mouse('mouseMoved', ruler.left + 0.9 * ruler.width, ruler.top + 20, 0);
  await mouse('mousePressed', ruler.left + 0.9 * ruler.width, ruler.top + 20, 1);
  await mouse('mouseReleased', ruler.left + 0.9 * ruler.width, ruler.top + 20, 0);
  await waitFor('the playhead at 1.8 s', async () => Math.abs((await caret()) - 1.8) < 0.05);
  const whole = await space();
  assert.equal(whole.laid, whole.width, 'the whole lane is used space');

  await watchGhost();
  await dragAcross(page, { x: word.left + 2, y: word.y }, { x: word.right - 2, y: word.y });
  await key('Delete', 'Delete', 46);
  const cut = await ghostSeen();
  assert.equal(cut.key, 'video:c1@0.920000', 'the ghost of the removed stretch, from its start in the source');
  assert.equal(cut.row, '0');
  assert.equal(cut.copied, true, 'the ghost shows a still copy of the card');
  assert.ok(cut.cards.c2 > 0, `the tail slides (running animations: ${JSON.stringify(cut.cards)})`);
  assert.ok(cut.playhead > 0, 'the playhead rides with the tail');
  await noGhost();
  await waitFor('the tail in the project file', () => JSON.parse(readFileSync(cutMotionProject, 'utf8')).transcript.clips.map((c) => c.id).join(' ') === 'c1 c2');
  await waitFor('the playhead on the same frame of the tail', async () => Math.abs((await caret()) - (1.8 - 0.68)) < 0.05);
  const afterCut = await space();
  assert.ok(afterCut.laid < whole.laid - 20, `the used space ends earlier after the cut (${whole.laid} → ${afterCut.laid})`);

  // Deleting the tail: while its ghost dissolves the used space is still drawn to its old end, then glides in.
  await clickCard('c2');
  await watchGhost();
  await key('Delete', 'Delete', 46);
  const deletion = await ghostSeen();
  assert.equal(deletion.key, 'video:c2');
  assert.ok(deletion.spaceLaid < afterCut.laid - 10, `the new end is laid at once (${afterCut.laid} → ${deletion.spaceLaid})`);
  assert.ok(Math.abs(deletion.spaceDrawn - afterCut.laid) < 1, `the drawn end starts at the old one (${deletion.spaceDrawn})`);
  await waitFor('the used space drawn to its new end', async () => {
    const now = await space();
    return Math.abs(now.drawn - now.laid) < 0.5 && now.laid < afterCut.laid - 10;
  }, 5_000);
  await noGhost();

  // Undone, the tail comes back; undone again, the clip grows whole and the cut stretch is laid back in.
  await key('z', 'KeyZ', 90, 2);
  await waitFor('the tail back', async () => (await shape()) === 'c1@0 c2@0');
  await watchGhost();
  await key('z', 'KeyZ', 90, 2);
  const restore = await ghostSeen();
  assert.equal(restore.motion, 'restore');
  assert.equal(restore.row, '0');
  await waitFor('one whole clip', async () => (await shape()) === 'c1@0');
  await noGhost();
});

test('a far-out zoom paints the narrow cards on their row, frames only and then with pictures and sound, a press there selects the card under the pointer, and zooming in shows cards again', async () => {
  await openProject('Lean talk');
  const leanState = `() => {
      const canvas = document.querySelector('canvas.timelineLeanCards[data-lane="video"]:not([data-empty])');
      const inner = document.querySelector('.timelineInner');
      const row = document.querySelector('.filmstripLane[data-video-track="0"]')?.getBoundingClientRect();
      let inked = 0;
      // Colours seen above the sound's band (the pictures) and in it (the waveform): a bare card
      // frame has only its fill and its border.
      const colours = { picture: new Set(), band: new Set() };
      if (canvas && canvas.width > 1) {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked += 1;
        const ratio = canvas.height / canvas.clientHeight;
        const band = Math.round(parseFloat(getComputedStyle(canvas).getPropertyValue('--linked-audio-height')) * ratio);
        for (let y = 2; y < canvas.height - 2; y += 1) {
          if (Math.abs(y - (canvas.height - band)) < 2) continue;
          const into = y < canvas.height - band ? colours.picture : colours.band;
          for (let x = 0; x < canvas.width; x += 1) into.add(data.slice((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4).join());
        }
      }
      return {
        canvas: canvas !== null,
        inked,
        pictureColours: colours.picture.size,
        bandColours: colours.band.size,
        elements: document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length,
        pxPerSec: inner ? parseFloat(inner.style.width) / Number(inner.style.getPropertyValue('--lane-duration')) : 0,
        row: row ? { left: row.left, top: row.top, height: row.height } : null,
      };
    }`;
  const lean = () => page.evaluate(`(${leanState})()`);
  const fitted = await waitFor('the lean cards painted on the storyline row', async () => {
    const now = await lean();
    return now.canvas && now.inked > 0 && now.elements === 0 && now.row ? now : undefined;
  }, 30_000);
  assert.ok(0.1 * fitted.pxPerSec < 12, `cards ${0.1 * fitted.pxPerSec} px wide`);

  // The fourth card's middle, pressed, selects that card, which is then drawn as an element there.
  const x = fitted.row.left + 3.5 * 0.1 * fitted.pxPerSec;
  const y = fitted.row.top + fitted.row.height / 2;
  await mouse('mouseMoved', x, y, 0);
  await mouse('mousePressed', x, y, 1);
  await mouse('mouseReleased', x, y, 0);
  const chosen = await waitFor('the pressed card selected as an element', () =>
    page.evaluate(`(() => {
      const card = document.querySelector('.timelineClipCard[data-lane="video"][data-clip-id="c3"][aria-pressed="true"]');
      if (!card) return undefined;
      const box = card.getBoundingClientRect();
      return { left: box.left, right: box.right, count: document.querySelectorAll('.timelineClipCard[data-lane="video"][data-clip-id]').length };
    })()`));
  assert.equal(chosen.count, 1);
  assert.ok(chosen.left <= x + 1 && chosen.right >= x - 1, `card at ${chosen.left}-${chosen.right}, pressed at ${x}`);

  assert.ok(fitted.pictureColours <= 3 && fitted.bandColours <= 3, `lean cards show only their frame (${fitted.pictureColours}, ${fitted.bandColours} colours)`);

  const zoomUntil = async (cardPx) => {
    for (let i = 0; i < 12 && 0.1 * (await lean()).pxPerSec < cardPx; i += 1) {
      const before = (await lean()).pxPerSec;
      await press(page, 'Zoom in', '.timelineToolbar button', 'Zoom in');
      await waitFor('the zoom step', async () => (await lean()).pxPerSec > before);
    }
  };
  // Too narrow for trim handles, the cards are still painted, now with their pictures and their sound.
  await zoomUntil(12);
  const plain = await waitFor('the narrow cards painted with their filmstrip pictures and waveforms', async () => {
    const now = await lean();
    return now.canvas && now.elements === 1 && now.pictureColours > 10 && now.bandColours >= 4 ? now : undefined;
  }, 60_000);
  assert.ok(0.1 * plain.pxPerSec < 24, `cards ${0.1 * plain.pxPerSec} px wide`);

  await zoomUntil(24);
  await waitFor('cards drawn as elements once wide enough', async () => {
    const now = await lean();
    return !now.canvas && now.elements > 1;
  });

  // A run of scrolls paints them with their pictures and sound while it goes on (the selected card
  // stays an element), and draws them as elements again once it has rested: after the last zoom
  // step has rested, and right after a zoom of one step (a click), whose own anchor scroll is no
  // step of the run. The click is made in the page, so that its scrolls surely follow it at once.
  const scrollRun = (first) => page.evaluate(`(async () => {
    const scroller = document.getElementById('waveform-track');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    ${first}
    let seen = null;
    for (let i = 0; i < 120 && !seen; i += 1) {
      scroller.scrollLeft += i % 2 === 0 ? 2 : -1;
      await frame();
      const now = (${leanState})();
      if (now.canvas && now.pictureColours > 10 && now.bandColours >= 4) seen = now;
    }
    return seen;
  })()`);
  const zoomClick = `[...document.querySelectorAll('.timelineToolbar button')].find((b) => b.getAttribute('aria-label') === 'Zoom in').click();`;
  for (const [what, first] of [
    ['after the zoom has rested', 'await new Promise((resolve) => setTimeout(resolve, 400));'],
    ['right after a zoom click', zoomClick],
  ]) {
    const scrolled = await scrollRun(first);
    assert.ok(scrolled, `the cards painted with their pictures and sound while the scroll runs ${what}`);
    assert.equal(scrolled.elements, 1, `only the selected card stays an element while the scroll runs ${what}`);
    await waitFor(`cards drawn as elements once the scroll ${what} has rested`, async () => {
      const now = await lean();
      return !now.canvas && now.elements > 1;
    });
  }
});
