// The timeline suites' own fixtures and page drivers: the talk projects they open, all written
// into one data folder so that each suite's home screen lists the same cards, and the pointer, key
// and reading helpers their cases share.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import {
  chooseMenuItem,
  makeTestVideo,
  makeToneWithSilence,
  openMenu,
  openProjectCard,
  press,
  projectFolders,
  uncoveredPoint,
  waitFor,
  writeProjectFile,
} from './desktop.mjs';

/** Writes the suites' media and talk projects into the data folder of `desktop`; answers the project files by name. */
export function writeTimelineProjects(desktop) {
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
  const walkProject = writeTalk('walk', 'Walk talk', [{ id: 'c1' }, { id: 'c2' }], { updatedAt: 1_700_000_100_000 });
  // A talk with two seconds of silence in the middle, for the silence tool.
  const quietPath = path.join(mediaDir, 'quiet.mp4');
  makeToneWithSilence(quietPath);
  const quietProject = writeTalk('quiet', 'Quiet talk', [{ id: 'c1', out: 6 }], { sourcePath: quietPath, sourceInfo: { ...info, duration: 6 } });
  // Two clips joined by a 1 s cross dissolve, for the transition blocks.
  const dissolveProject = writeTalk('dissolve', 'Dissolve talk', [
    { id: 'c1', transition: { kind: 'dissolve', duration: 1, partnerClipId: 'c2' } },
    { id: 'c2' },
  ]);
  // Two clips, the first showing its speed strip.
  const speedProject = writeTalk('speedy', 'Speedy talk', [{ id: 'c1', speedBar: true }, { id: 'c2' }]);
  // Two clips whose sound is detached from the picture, for moving both sounds at once.
  const soundsProject = writeTalk('sounds', 'Sounds talk', [
    { id: 'c1', linked: false },
    { id: 'c2', linked: false },
  ]);
  // Two touching clips, for transitions carried from the Transitions view.
  const joinsProject = writeTalk('joins', 'Joins talk', [{ id: 'c1' }, { id: 'c2' }], { updatedAt: 1_600_000_000_000 });
  // Two clips grouped under a look at half opacity (the first at 80 % of its own), and a third.
  const groupsProject = writeTalk(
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
  const apartProject = writeTalk('apart', 'Apart talk', [{ id: 'c1', linkGroupId: 'g1' }, { id: 'c2' }, { id: 'c3', linkGroupId: 'g1' }], {
    lifted: [{ id: 'u1', linkGroupId: 'g1', out: 1, connectStartSec: 2.5 }],
  });
  const keyedProject = writeTalk('keyed', 'Keyed talk', [{ id: 'c1', keyframes: { opacity: [{ t: 0.5, v: 100 }, { t: 1.5, v: 20 }] } }, { id: 'c2' }]);
  const groupKeys = { opacity: 60, keyframes: { opacity: [{ t: 1, v: 100 }, { t: 3, v: 20 }] } };
  const keyedGroupProject = writeTalk('keyedgroup', 'Keyed group talk', [
    { id: 'c1', linkGroupId: 'g1', groupLook: groupKeys },
    { id: 'c2', linkGroupId: 'g1', groupLook: groupKeys },
    { id: 'c3' },
  ]);
  // A group of two storyline clips before a third, and a group of two clips on video track 1 after them.
  const stackedProject = writeTalk('stacked', 'Stacked groups talk', [{ id: 'c1', linkGroupId: 'g2' }, { id: 'c2', linkGroupId: 'g2' }, { id: 'c3' }], {
    lifted: [
      { id: 'u1', linkGroupId: 'g1', out: 1, connectStartSec: 4 },
      { id: 'u2', linkGroupId: 'g1', out: 1, connectStartSec: 5 },
    ],
  });
  const trioProject = writeTalk('trio', 'Trio talk', [{ id: 'c1' }, { id: 'c2' }, { id: 'c3' }]);
  // Two clips of a recording that is only sound.
  const voicePath = path.join(mediaDir, 'voice.m4a');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=f=330:d=2', '-c:a', 'aac', voicePath]);
  const voiceProject = writeTalk('voice', 'Voice talk', [{ id: 'c1' }, { id: 'c2' }], {
    sourcePath: voicePath,
    sourceInfo: { duration: 2, hasVideo: false, hasAudio: true },
  });
  // A first clip whose sound is muted, a second one a second after it, and clips on video
  // tracks 1 and 2, so that the rows overflow a short timeline; the last on track 1 reaches from
  // the gap into the second clip.
  writeTalk('view', 'View talk', [{ id: 'c1', audioSettings: { muted: true }, gapAfterSec: 1 }, { id: 'c2' }], {
    lifted: [
      { id: 'u1', out: 1, connectStartSec: 0.5, videoTrack: 1 },
      { id: 'u2', out: 1, connectStartSec: 0.5, videoTrack: 2 },
      { id: 'u3', out: 1.5, connectStartSec: 2.5, videoTrack: 1 },
    ],
  });
  // A second of empty space between two clips, and a clip on video track 2 over the first with
  // nothing on track 1.
  const spaceProject = writeTalk('space', 'Space talk', [{ id: 'c1', gapAfterSec: 1 }, { id: 'c2' }], {
    lifted: [{ id: 'u1', out: 1, connectStartSec: 0.5, videoTrack: 2 }],
  });
  // Four words in one clip, the middle two cut while their stretch still plays in the clip, and a
  // text above it that slides in, its exit mirroring that.
  const cutWordsProject = writeProjectFile(projectsDir, {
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
  const cutMotionProject = writeTalk('cutmotion', 'Cut motion talk', [{ id: 'c1', transcript: null, mask: null, trimmedGaps: [] }], { updatedAt: 1_400_000_000_000, words: spread });
  return { walkProject, quietProject, dissolveProject, speedProject, soundsProject, joinsProject, groupsProject, apartProject, keyedProject, keyedGroupProject, stackedProject, voiceProject, trioProject, spaceProject, cutWordsProject, cutMotionProject };
}

/** The pointer, key and reading helpers of the timeline's cases, on the connected `page`. */
export function timelineDriver(page) {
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

  // Closes the open project and opens the project `name` from the home screen; the oldest projects
  // stand last in the list, below the fold of the window, so the card is scrolled into view first.
  // A suite's first case finds the home screen, with no project open to close.
  async function openProject(name) {
    if (await page.evaluate(`document.querySelector('.timelineToolbar') !== null`)) {
      await openMenu(page, 'file');
      await chooseMenuItem(page, 'close-project');
    }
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

  return {
    mouse, state, key, layout, pressFit, pointOn, cardSelector, dragBy, shape, snackbars, noticeShown, caret,
    selectedIds, rightClick, openMenuOf, choose, clickCard, openProject, setMagnet, openWithMagnetOff,
  };
}
