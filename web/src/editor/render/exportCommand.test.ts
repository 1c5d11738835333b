// The export command lines of the fixture projects, against their expected form: the inputs, the
// filter graph one chain a line, and the encoder arguments after it.

import { describe, expect, it } from 'vitest';
import { normalizeExportSettings } from '../../project/model/output';
import { buildExportCommand, documentExportTarget, exportTarget, exportThreads, pieceProcesses } from './exportCommand';
import { exportProjects } from './__fixtures__/exportProjects';

const request = { outputPath: '/out/export.mp4', tempDir: '/tmp/run', availableEncoders: ['libx264'] };
const projects = exportProjects('/media');

function golden(name: string) {
  const args = buildExportCommand(projects[name].document, request).plan.commands[0].args;
  const at = args.indexOf('-filter_complex');
  return { inputs: args.slice(2, at), graph: args[at + 1].split(';') };
}

const tailOf = (name: string) => {
  const args = buildExportCommand(projects[name].document, request).plan.commands[0].args;
  return args.slice(args.indexOf('-filter_complex') + 2);
};

describe('export command lines of the fixture projects', () => {
  it('shares one encoder tail: BT.709 in the container and the bitstream, fast start, progress', () => {
    for (const name of Object.keys(projects)) {
      expect(tailOf(name)).toEqual([
        '-map', '[vsdr]', '-map', '[outa]',
        '-c:v', 'libx264', '-preset', 'medium', '-x264-params', 'me=umh:merange=64', '-crf', '23', '-pix_fmt', 'yuv420p',
        '-color_primaries', 'bt709', '-color_trc', 'bt709', '-colorspace', 'bt709',
        '-bsf:v', 'h264_metadata=colour_primaries=1:transfer_characteristics=1:matrix_coefficients=1',
        '-c:a', 'aac', '-b:a', '128k', '-movflags', '+faststart', '-progress', 'pipe:1', '-nostats', '/out/export.mp4',
      ]);
    }
  });

  it('a cut storyline reads its one source once and splits it', () => {
    expect(golden('cut storyline')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[vsrc0]split=2[r0v0][r0v1]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[asrc0]asplit=2[r0a0][r0a1]",
          "[r0v0]trim=start=0.000000:end=1.500000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.500000,trim=end_frame=45,setpts=round(N/FRAME_RATE/TB)[v0]",
          "[r0a0]atrim=start=0.000000:end=1.500000,asetpts=PTS-STARTPTS,apad=whole_dur=1.500000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.485000:d=0.015000[a0]",
          "[r0v1]trim=start=1.500000:end=4.000000,setpts=PTS-2.500000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.500000,trim=end_frame=45,setpts=round(N/FRAME_RATE/TB)[v1]",
          "[r0a1]atrim=start=2.500000:end=4.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.500000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.485000:d=0.015000[a1]",
          "[v0][a0][v1][a1]concat=n=2:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
        ],
      }
    `);
  });

  it('a gap is black and silent between two sources', () => {
    expect(golden('gap')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
          "[1:a:0]aresample=async=1:first_pts=0,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc1]",
          "[vsrc0]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v0]",
          "[asrc0]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a0]",
          "color=c=black:s=320x180:r=30:d=0.500000[v1]",
          "aevalsrc=0:d=0.500000:s=48000:c=stereo,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.485000:d=0.015000[a1]",
          "[vsrc1]trim=start=0.000000:end=2.000000,setpts=PTS-1.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v2]",
          "[asrc1]atrim=start=1.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a2]",
          "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/square.mp4",
        ],
      }
    `);
  });

  it('a dissolve blends the two clips over the cut', () => {
    expect(golden('dissolve')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
          "[1:a:0]aresample=async=1:first_pts=0,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc1]",
          "[vsrc0]trim=start=0.000000:end=2.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=2.000000,trim=end_frame=60,setpts=round(N/FRAME_RATE/TB)[v0raw]",
          "[v0raw]split=2[v0][v0tap]",
          "[v0tap]null[v0livesrc]",
          "[v0livesrc]setpts=PTS-STARTPTS+0.000000/TB[v0live]",
          "[asrc0]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=2.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.985000:d=0.015000[a0]",
          "[vsrc1]trim=start=0.000000:end=2.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=2.000000,trim=end_frame=60,setpts=round(N/FRAME_RATE/TB)[v1raw]",
          "[v1raw]split=2[v1][v1tap]",
          "[v1tap]null[v1livesrc]",
          "[v1livesrc]setpts=PTS-STARTPTS+2.000000/TB[v1live]",
          "[asrc1]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=2.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.985000:d=0.015000[a1]",
          "[v0][a0][v1][a1]concat=n=2:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[v0live]split=1[tr0atap]",
          "[v1live]split=1[tr0btap]",
          "[tr0atap]trim=start=1.500000:end=2.000000,fps=30,setpts=PTS-STARTPTS,tpad=stop_mode=clone:stop_duration=1.033333,trim=duration=1.000000,settb=AVTB,format=gbrap,premultiply=inplace=1[tr0a]",
          "[tr0btap]trim=start=2.000000:end=2.500000,setpts=PTS-STARTPTS,fps=30,tpad=start_mode=clone:start_duration=0.500000,trim=duration=1.000000,settb=AVTB,format=gbrap,premultiply=inplace=1[tr0b]",
          "[tr0a][tr0b]xfade=transition=custom:duration=1.000000:offset=0:expr='A*(1-(clip((1-P),0,1)))+B*(clip((1-P),0,1))',unpremultiply=inplace=1,trim=duration=1.000000,setpts=PTS-STARTPTS+1.500000/TB[tr0picture]",
          "[outv][tr0picture]overlay=eof_action=pass:repeatlast=0:enable='gte(t,1.500000)*lt(t,2.500000)'[tr0result]",
          "[tr0result]null[transitionv]",
          "[transitionv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/square.mp4",
        ],
      }
    `);
  });

  it('upper-track pictures are drawn over the storyline in their windows', () => {
    expect(golden('upper picture track')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0[asrc0]",
          "[vsrc0]trim=start=0.000000:end=3.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=3.000000,trim=end_frame=90,setpts=round(N/FRAME_RATE/TB)[v0]",
          "[asrc0]atrim=start=0.000000:end=3.000000,asetpts=PTS-STARTPTS,apad=whole_dur=3.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=2.985000:d=0.015000[a0]",
          "[v0][a0]concat=n=1:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.533333,fps=30,fps=30,trim=end_frame=45,scale=160:90,pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,pad=448:216:64:18:color=0x00000000,crop=320:180:0:36,setsar=1,format=yuva420p,setpts=PTS-STARTPTS+round(15/30/TB)[l0]",
          "[outv][l0]overlay=eof_action=pass[layer0]",
          "[2:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,fps=30,format=yuva420p,trim=end_frame=30,setpts=PTS-STARTPTS+round(60/30/TB),lutyuv=a='val*0.6',fade=t=in:st=2.000000:d=0.250000:alpha=1[l1]",
          "[layer0][l1]overlay=eof_action=pass[layer1]",
          "[layer1]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/still.png",
          "-ss",
          "1.000000",
          "-t",
          "1.000000",
          "-i",
          "/media/square.mp4",
        ],
      }
    `);
  });

  it('a lower track shows where the storyline is blacked out for it, under the storyline drawn again', () => {
    expect(golden('lower track')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[vsrc0]trim=start=0.000000:end=2.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=2.000000,trim=end_frame=60,setpts=round(N/FRAME_RATE/TB),scale=160:90,pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[v0]",
          "[asrc0]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=2.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.985000:d=0.015000[a0]",
          "color=c=black:s=320x180:r=30:d=1.000000[v1]",
          "aevalsrc=0:d=1.000000:s=48000:c=stereo,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a1]",
          "[v0][a0][v1][a1]concat=n=2:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='gte(t,1.000000)*lt(t,2.500000)'[layer0]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.533333,fps=30,fps=30,trim=end_frame=45,format=yuva420p,setpts=PTS-STARTPTS+round(30/30/TB)[l1]",
          "[layer0][l1]overlay=eof_action=pass[layer1]",
          "[2:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,fps=30,scale=160:90,pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,format=yuva420p,trim=end_frame=60,setpts=PTS-STARTPTS+round(0/30/TB)[l2]",
          "[layer1][l2]overlay=eof_action=pass:enable='gte(t,0.000000)*lt(t,2.000000)*(gte(t,1.000000)*lt(t,2.500000))'[layer2]",
          "[layer2]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/still.png",
          "-ss",
          "0.000000",
          "-t",
          "2.000000",
          "-i",
          "/media/wide.mp4",
        ],
      }
    `);
  });

  it('upper-track pictures enter and leave by their edge transitions: alpha, a moving edge, a moving place, a scale', () => {
    expect(golden('upper edge transitions').graph.slice(6)).toMatchInlineSnapshot(`
      [
        "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.033333,fps=30,fps=30,trim=end_frame=30,format=yuva420p,setpts=PTS-STARTPTS+round(0/30/TB),fade=t=in:st=0.000000:d=0.500000:alpha=1[l0]",
        "[outv][l0]overlay=eof_action=pass[layer0]",
        "[2:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.033333,fps=30,fps=30,trim=end_frame=30,format=yuva420p,setpts=PTS-STARTPTS+round(30/30/TB),geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)*(lt(X,W*(1-clip((T-1.500000)/0.500000,0,1))))':enable='between(t,1.500000,2.000000)'[l1]",
        "[layer0][l1]overlay=eof_action=pass[layer1]",
        "[3:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.033333,fps=30,fps=30,trim=end_frame=30,format=yuva420p,setpts=PTS-STARTPTS+round(60/30/TB)[l2]",
        "[layer1][l2]overlay=eof_action=pass:x='(320-overlay_w)/2+(0)':y='(180-overlay_h)/2+(180*(1-clip((t-2.000000)/0.500000,0,1))*between(t,2.000000,2.500000))'[layer2]",
        "[4:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.033333,fps=30,fps=30,trim=end_frame=30,format=yuva420p,setpts=PTS-STARTPTS+round(90/30/TB),fade=t=in:st=3.000000:d=0.500000:alpha=1,scale=w='max(2,trunc(iw*(0.8+0.2*clip((t-3.000000)/0.500000,0,1))/2)*2)':h='max(2,trunc(ih*(0.8+0.2*clip((t-3.000000)/0.500000,0,1))/2)*2)':eval=frame,format=yuva420p[l3]",
        "[layer2][l3]overlay=eof_action=pass:x='(320-overlay_w)/2+(0)':y='(180-overlay_h)/2+(0)'[layer3]",
        "[layer3]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
      ]
    `);
  });

  it('a turned source is read as stored and turned by its resulting rotation; one as recorded is left to ffmpeg', () => {
    const { inputs, graph } = golden('turned phone video');
    expect(inputs).toMatchInlineSnapshot(`
      [
        "-i",
        "/media/phone.mp4",
        "-noautorotate",
        "-i",
        "/media/phone.mp4",
        "-i",
        "/media/wide.mp4",
        "-noautorotate",
        "-ss",
        "0.000000",
        "-t",
        "1.000000",
        "-i",
        "/media/phone.mp4",
      ]
    `);
    expect(graph.filter((chain) => /^\[[013]:V:0\]/.test(chain))).toMatchInlineSnapshot(`
      [
        "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
        "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
        "[3:V:0]transpose=clock,scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,fps=30,format=yuva420p,trim=end_frame=30,setpts=PTS-STARTPTS+round(60/30/TB)[l0]",
      ]
    `);
  });

  it('a storyline group fades in and shows at its opacity under black layers that multiply', () => {
    expect(golden('group fade').graph.slice(-5)).toMatchInlineSnapshot(`
      [
        "color=c=black:s=320x180:r=30,format=yuva420p,trim=end_frame=90,setpts=PTS-STARTPTS+round(0/30/TB),lutyuv=a='128'[l1]",
        "[layer0][l1]overlay=eof_action=pass[layer1]",
        "[2:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrap16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuva420p,trim=end_frame=1,setpts=0,format=yuva420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=0x00000000,setsar=1,tpad=stop_mode=clone:stop_duration=1.033333,fps=30,fps=30,trim=end_frame=30,format=yuva420p,setpts=PTS-STARTPTS+round(90/30/TB),fade=t=out:st=3.000000:d=1.000000:alpha=1,lutyuv=a='val*0.5'[l2]",
        "[layer1][l2]overlay=eof_action=pass[layer2]",
        "[layer2]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
      ]
    `);
  });

  it('a colour grade steps the picture below it; a spotlight and a vignette are masks made once and held', () => {
    expect(golden('effect clips').graph.slice(-7)).toMatchInlineSnapshot(`
      [
        "[concatv]fps=30[outv]",
        "[outv]scale=in_color_matrix=bt709:flags=accurate_rnd+neighbor,format=gbrap,format=gbrap16le,colorchannelmixer=rr=0.2126:rg=0.7152:rb=0.0722:ra=0:gr=0.2126:gg=0.7152:gb=0.0722:ga=0:br=0.2126:bg=0.7152:bb=0.0722:ba=0:enable='gte(t,0.000000)*lt(t,1.000000)',lutrgb=r='clip(val*1+maxval*0,0,maxval)':g='clip(val*1+maxval*0,0,maxval)':b='clip(val*1+maxval*0,0,maxval)':enable='gte(t,0.000000)*lt(t,1.000000)',scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv444p[layer0]",
        "color=c=black@0:s=320x180:r=30,format=yuva420p,trim=end_frame=1,setpts=0,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*0.65*clip(0.5-((1-hypot(abs(X+0.5-160)/64,abs(Y+0.5-90)/36))*min(64,36))/7.2,0,1)',tpad=stop_mode=clone:stop_duration=2.000000,fps=30,trim=duration=2.000000[l1]",
        "[layer0][l1]overlay=eof_action=pass:enable='gte(t,1.000000)*lt(t,2.000000)'[layer1]",
        "color=c=black@0:s=320x180:r=30,format=yuva420p,trim=end_frame=1,setpts=0,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*1*pow(clip((hypot((X+0.5-160)/160,(Y+0.5-90)/90)/sqrt(2)-0.35)/0.65,0,1),2)',tpad=stop_mode=clone:stop_duration=3.000000,fps=30,trim=duration=3.000000[l2]",
        "[layer1][l2]overlay=eof_action=pass:enable='gte(t,2.000000)*lt(t,3.000000)'[layer2]",
        "[layer2]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
      ]
    `);
  });

  it('a mosaic or blur region is the picture below, pixelated or blurred, cut to its shape and laid over it', () => {
    expect(golden('blur regions').graph.slice(-7)).toMatchInlineSnapshot(`
      [
        "[outv]split=2[blurfx0main][blurfx0tap]",
        "[blurfx0tap]format=gbrp,geq=r='r(floor(X/14)*14+7,floor(Y/14)*14+7)':g='g(floor(X/14)*14+7,floor(Y/14)*14+7)':b='b(floor(X/14)*14+7,floor(Y/14)*14+7)':enable='gte(t,0.000000)*lt(t,1.000000)',format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*clip(0.5+min(32-abs(X+0.5-80),18-abs(Y+0.5-18))/1,0,1)':enable='gte(t,0.000000)*lt(t,1.000000)'[blurfx0fx]",
        "[blurfx0main][blurfx0fx]overlay=eof_action=pass:enable='gte(t,0.000000)*lt(t,1.000000)'[layer0]",
        "[layer0]split=2[blurfx1main][blurfx1tap]",
        "[blurfx1tap]gblur=sigma=9:sigmaV=9:enable='gte(t,1.000000)*lt(t,2.000000)',format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='255*clip((1-hypot(abs(X+0.5-160)/48,abs(Y+0.5-90)/27))*min(48,27)+0.5,0,1)':enable='gte(t,1.000000)*lt(t,2.000000)'[blurfx1fx]",
        "[blurfx1main][blurfx1fx]overlay=eof_action=pass:enable='gte(t,1.000000)*lt(t,2.000000)'[layer1]",
        "[layer1]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
      ]
    `);
  });

  it('a zoom clip warps the picture below it over its span and holds its framing; a keyframe clip warps it by its own keys', () => {
    expect(golden('zoom and keyframe clips').graph.slice(-3)).toMatchInlineSnapshot(`
      [
        "[outv]fps=30,pad=328:188:4:4:color=black,perspective=x0='164+320*(0)/100+((50)/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*(-94))':y0='94+180*(0)/100+((50)/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*(-94))':x1='164+320*(0)/100+((50)/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*(-94))':y1='94+180*(0)/100+((50)/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*(-94))':x2='164+320*(0)/100+((50)/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*94)':y2='94+180*(0)/100+((50)/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*94)':x3='164+320*(0)/100+((50)/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*94)':y3='94+180*(0)/100+((50)/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*94)':sense=destination:interpolation=cubic:eval=frame:enable='gte(t,0.000000)*lt(t,0.800000)',crop=320:180:4:4[layer0]",
        "[layer0]fps=30,pad=328:188:4:4:color=black,perspective=x0='164+320*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*(-94))':y0='94+180*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*(-94))':x1='164+320*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*(-94))':y1='94+180*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*(-94))':x2='164+320*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*94)':y2='94+180*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*94)':x3='164+320*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*94)':y3='94+180*(if(lt((-1.000000+(in-1)/30*1),1),(0+0*((100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))-100)/100)),0))/100+((if(lt((-1.000000+(in-1)/30*1),1),(100*pow(2,clip(((-1.000000+(in-1)/30*1)-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*94)':sense=destination:interpolation=cubic:eval=frame:enable='gte(t,1.000000)*lt(t,2.000000)',perspective=x0='164+320*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*(-94))':y0='94+180*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*(-94))':x1='164+320*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*(-94))':y1='94+180*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*(-94))':x2='164+320*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*94)':y2='94+180*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*94)':x3='164+320*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*94)':y3='94+180*(if(lt(1,1),(0+0*((100*pow(2,clip((1-0)/1,0,1))-100)/100)),0))/100+((if(lt(1,1),(100*pow(2,clip((1-0)/1,0,1))),200))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*94)':sense=destination:interpolation=cubic:eval=init:enable='gte(t,2.000000)*lt(t,4.000000)',crop=320:180:4:4[layer1]",
        "[layer1]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
      ]
    `);
  });

  it('speed changes, kept and unkept pitch, and a freeze frame', () => {
    expect(golden('speed change')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[vsrc0]split=2[r0v0][r0v1]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[asrc0]asplit=2[r0a0][r0a1]",
          "[r0a1]anullsink",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
          "[1:a:0]aresample=async=1:first_pts=0,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc1]",
          "[r0v0]trim=start=0.000000:end=2.000000,setpts=PTS-0.000000/TB,setpts=PTS/2,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v0]",
          "[r0a0]atrim=start=0.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=2.000000,asetpts=N/SR/TB,atempo=2,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a0]",
          "[vsrc1]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,setpts=PTS/0.5,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=2.000000,trim=end_frame=60,setpts=round(N/FRAME_RATE/TB)[v1]",
          "[asrc1]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.000000,asetpts=N/SR/TB,aresample=48000,asetrate=24000,aresample=48000,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.985000:d=0.015000[a1]",
          "[r0v1]trim=start=2.000000:end=2.500000,setpts=PTS-2.000000/TB,trim=end_frame=1,setpts=0,tpad=stop_mode=clone:stop_duration=0.500000,fps=30,trim=duration=0.500000,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=0.500000,trim=end_frame=15,setpts=round(N/FRAME_RATE/TB)[v2]",
          "aevalsrc=0:d=0.500000:s=48000:c=stereo,asetpts=PTS-STARTPTS,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.485000:d=0.015000[a2]",
          "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/square.mp4",
        ],
      }
    `);
  });

  it('a keyed clip is fitted after its key and its keyed-out areas turn black', () => {
    expect(golden('chroma key')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo[asrc0]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
          "[1:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo[asrc1]",
          "[vsrc0]trim=start=0.000000:end=1.600000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.600000,trim=end_frame=48,setpts=round(N/FRAME_RATE/TB)[kin0]",
          "[kin0]format=rgba,split=2[cko0][cki0]",
          "[cko0]alphaextract[ckoa0]",
          "[cki0]format=rgba,colorkey=color=0xffffff:similarity=0.25:blend=0.05[ckk0]",
          "[ckk0]split=2[ckkas0][ckrgs0]",
          "[ckkas0]alphaextract[ckka0]",
          "[ckka0]pad=iw+2:ih+0:1:0,fillborders=left=1:right=1:top=0:bottom=0:mode=smear,convolution=0m='10 10 10':0rdiv=0.03333333:0mode=row,crop=iw-2:ih-0:1:0[ckref0legacy_0]",
          "[ckref0legacy_0]pad=iw+0:ih+2:0:1,fillborders=left=0:right=0:top=1:bottom=1:mode=smear,convolution=0m='10 10 10':0rdiv=0.03333333:0mode=column,crop=iw-0:ih-2:0:1[ckref0legacy_1]",
          "[ckoa0][ckref0legacy_1]blend=all_mode=multiply[cka0]",
          "[ckrgs0]format=rgb24[ckrgb0]",
          "[ckrgb0][cka0]alphamerge[ckout0]",
          "[ckout0]scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,format=gbrap,premultiply=inplace=1,format=rgb24[v0]",
          "[asrc0]atrim=start=0.000000:end=1.600000,asetpts=PTS-STARTPTS,apad=whole_dur=1.600000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=1.585000:d=0.015000[a0]",
          "[vsrc1]trim=start=0.000000:end=2.000000,setpts=PTS-1.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB)[v1]",
          "[asrc1]atrim=start=1.000000:end=2.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a1]",
          "[v0][a0][v1][a1]concat=n=2:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/square.mp4",
          "-i",
          "/media/wide.mp4",
        ],
      }
    `);
  });

  it('a look with keyframes, crop, flip, grade, fade, pan and equaliser', () => {
    expect(golden('look with keyframes')).toMatchInlineSnapshot(`
      {
        "graph": [
          "[0:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc0]",
          "[0:a:0]aresample=async=1:first_pts=0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc0]",
          "[1:V:0]scale=in_color_matrix=bt601:flags=accurate_rnd+neighbor,format=gbrp16le,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv420p,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1[vsrc1]",
          "[1:a:0]aresample=async=1:first_pts=0,pan=stereo|c0=c0|c1=c0,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo[asrc1]",
          "[vsrc0]trim=start=0.000000:end=3.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=3.000000,trim=end_frame=90,setpts=round(N/FRAME_RATE/TB),fps=30,hflip,crop=256:180:32:0,scale=w='if(lt(320-180*iw/ih,1),320,round(180*iw/ih))':h='if(lt(180-320*ih/iw,1),180,round(320*ih/iw))',pad=320:180:(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,crop=256:180:32:0,scale=in_color_matrix=bt709:flags=accurate_rnd+neighbor,format=gbrap,format=gbrap16le,colorchannelmixer=rr=0.842514322:rg=0.143042415:rb=0.014443263:ra=0:gr=0.042518054:gg=0.943038683:gb=0.014443263:ga=0:br=0.042518054:bg=0.143042415:bb=0.814439531:ba=0,lutrgb=r='clip(val*1.07178+maxval*0,0,maxval)':g='clip(val*1.07178+maxval*0,0,maxval)':b='clip(val*1.07178+maxval*0,0,maxval)',scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv444p,pad=320:180:32:0:color=black,pad=328:188:4:4:color=black,perspective=x0='164+320*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*(-94))':y0='94+180*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*(-94))':x1='164+320*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*(-94))':y1='94+180*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*(-94))':x2='164+320*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(cos((0)*PI/180)*(-164)-sin((0)*PI/180)*94)':y2='94+180*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(sin((0)*PI/180)*(-164)+cos((0)*PI/180)*94)':x3='164+320*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(cos((0)*PI/180)*164-sin((0)*PI/180)*94)':y3='94+180*(0)/100+((if(lt((0+(in-1)/30*1),3),(100*pow(1.5,if(lt(clip(((0+(in-1)/30*1)-0)/3,0,1),0.5),4*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1)*clip(((0+(in-1)/30*1)-0)/3,0,1),1-4*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))*(1-clip(((0+(in-1)/30*1)-0)/3,0,1))))),150))/100)*(sin((0)*PI/180)*164+cos((0)*PI/180)*94)':sense=destination:interpolation=cubic:eval=frame,crop=320:180:4:4,geq=lum='16+(lum(X,Y)-16)*if(eq(X,0),st(0,clip(if(lt((0+T*1),2.5),(100+(-60)*clip(((0+T*1)-1)/1.5,0,1)),40)/100,0,1)),ld(0))':cb='128+(cb(X,Y)-128)*if(eq(X,0),st(0,clip(if(lt((0+T*1),2.5),(100+(-60)*clip(((0+T*1)-1)/1.5,0,1)),40)/100,0,1)),ld(0))':cr='128+(cr(X,Y)-128)*if(eq(X,0),st(0,clip(if(lt((0+T*1),2.5),(100+(-60)*clip(((0+T*1)-1)/1.5,0,1)),40)/100,0,1)),ld(0))',fade=t=in:st=0.000000:d=0.500000[v0]",
          "[asrc0]atrim=start=0.000000:end=3.000000,asetpts=PTS-STARTPTS,apad=whole_dur=3.000000,asetpts=N/SR/TB,aformat=channel_layouts=stereo,aresample=48000,aeval=exprs='val(0)*(1-max(0,(-0.3)))|val(1)*(1+min(0,(-0.3)))':channel_layout=stereo,aformat=channel_layouts=stereo,biquad=b0=2.570254375387:b1=-5.033752635957:b2=2.465670673824:a0=2.559298989838:a1=-5.034153492535:a2=2.476225202795:precision=f64,volume=volume='clip(if(lt((0+t*1),3),(100+50*clip(((0+t*1)-0)/3,0,1)),150)/100,0,4)':eval=frame,afade=t=in:st=0:d=0.015000,afade=t=out:st=2.985000:d=0.015000,afade=t=in:st=0.000000:d=0.500000[a0]",
          "[vsrc1]trim=start=0.000000:end=1.000000,setpts=PTS-0.000000/TB,fps=30:start_time=0,tpad=stop_mode=clone:stop_duration=1.000000,trim=end_frame=30,setpts=round(N/FRAME_RATE/TB),fps=30,format=yuva444p,geq=lum='if(eq(X,0),st(0,(0)/100)",
          "st(1,0.5625*(1-ld(0)-min((0)/100,0.95-ld(0))))",
          "st(2,1*(1-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100-min((0)/100,0.95-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100)))",
          "st(3,max(1/ld(1),1/ld(2)))",
          "st(4,(1-ld(1)*ld(3))/2)",
          "st(5,(1-ld(2)*ld(3))/2)",
          "st(6,((2*0+1)-((0+1*(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100+(Y/H-ld(5))/ld(3))*H)/H)*H-1)",
          "st(7,between(Y/H,ld(5),1-ld(5))))",
          "if(ld(7)*between(X/W,ld(4),1-ld(4)),lum((0.21875+0.5625*ld(0)+(X/W-ld(4))/ld(3))*W,ld(6)),16)':cb='if(eq(X,0),st(0,(0)/100)",
          "st(1,0.5625*(1-ld(0)-min((0)/100,0.95-ld(0))))",
          "st(2,1*(1-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100-min((0)/100,0.95-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100)))",
          "st(3,max(1/ld(1),1/ld(2)))",
          "st(4,(1-ld(1)*ld(3))/2)",
          "st(5,(1-ld(2)*ld(3))/2)",
          "st(6,((2*0+1)-((0+1*(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100+(Y/H-ld(5))/ld(3))*H)/H)*H-1)",
          "st(7,between(Y/H,ld(5),1-ld(5))))",
          "if(ld(7)*between(X/W,ld(4),1-ld(4)),cb((0.21875+0.5625*ld(0)+(X/W-ld(4))/ld(3))*W,ld(6)),128)':cr='if(eq(X,0),st(0,(0)/100)",
          "st(1,0.5625*(1-ld(0)-min((0)/100,0.95-ld(0))))",
          "st(2,1*(1-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100-min((0)/100,0.95-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100)))",
          "st(3,max(1/ld(1),1/ld(2)))",
          "st(4,(1-ld(1)*ld(3))/2)",
          "st(5,(1-ld(2)*ld(3))/2)",
          "st(6,((2*0+1)-((0+1*(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100+(Y/H-ld(5))/ld(3))*H)/H)*H-1)",
          "st(7,between(Y/H,ld(5),1-ld(5))))",
          "if(ld(7)*between(X/W,ld(4),1-ld(4)),cr((0.21875+0.5625*ld(0)+(X/W-ld(4))/ld(3))*W,ld(6)),128)':a='if(eq(X,0),st(0,(0)/100)",
          "st(1,0.5625*(1-ld(0)-min((0)/100,0.95-ld(0))))",
          "st(2,1*(1-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100-min((0)/100,0.95-(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100)))",
          "st(3,max(1/ld(1),1/ld(2)))",
          "st(4,(1-ld(1)*ld(3))/2)",
          "st(5,(1-ld(2)*ld(3))/2)",
          "st(6,((2*0+1)-((0+1*(if(lt((0+T*1),1),(0+40*clip(((0+T*1)-0)/1,0,1)),40))/100+(Y/H-ld(5))/ld(3))*H)/H)*H-1)",
          "st(7,between(Y/H,ld(5),1-ld(5))))",
          "if(ld(7)*between(X/W,ld(4),1-ld(4)),alpha((0.21875+0.5625*ld(0)+(X/W-ld(4))/ld(3))*W,ld(6)),0)',scale=in_color_matrix=bt709:flags=accurate_rnd+neighbor,format=gbrap,geq=r='if(eq(X,0),st(0,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)*(1+((0))/100))",
          "st(1,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)-ld(0))",
          "st(2,255*(0.5*(0-((0)))/100+(1.5748*(1+((0))/100)*(0.08*((0))/100+0.06*((0))/100)))+0.5))",
          "clip(ld(0)*r(X,Y)+ld(1)*(0.2126*r(X,Y)+0.7152*g(X,Y)+0.0722*b(X,Y))+ld(2),0,255)*alpha(X,Y)/255':g='if(eq(X,0),st(0,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)*(1+((0))/100))",
          "st(1,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)-ld(0))",
          "st(2,255*(0.5*(0-((0)))/100+(-0.187324273*(1+((0))/100)*(-0.08*((0))/100+0.06*((0))/100)+-0.468124273*(1+((0))/100)*(0.08*((0))/100+0.06*((0))/100)))+0.5))",
          "clip(ld(0)*g(X,Y)+ld(1)*(0.2126*r(X,Y)+0.7152*g(X,Y)+0.0722*b(X,Y))+ld(2),0,255)*alpha(X,Y)/255':b='if(eq(X,0),st(0,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)*(1+((0))/100))",
          "st(1,pow(2,((if(lt((0+T*1),1),((-60)+100*clip(((0+T*1)-0)/1,0,1)),40)))/100)*(1+((0))/100)-ld(0))",
          "st(2,255*(0.5*(0-((0)))/100+(1.8556*(1+((0))/100)*(-0.08*((0))/100+0.06*((0))/100)))+0.5))",
          "clip(ld(0)*b(X,Y)+ld(1)*(0.2126*r(X,Y)+0.7152*g(X,Y)+0.0722*b(X,Y))+ld(2),0,255)*alpha(X,Y)/255':a=255,scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+neighbor,format=yuv444p,pad=334:214:14:10:color=black,crop=296:214:0:0,scale=356:256,rotate=0.26179939:ow=320:oh=180:c=black,setsar=1[v1]",
          "[asrc1]atrim=start=0.000000:end=1.000000,asetpts=PTS-STARTPTS,apad=whole_dur=1.000000,asetpts=N/SR/TB,afade=t=in:st=0:d=0.015000,afade=t=out:st=0.985000:d=0.015000[a1]",
          "[v0][a0][v1][a1]concat=n=2:v=1:a=1[concatv][outa]",
          "[concatv]fps=30[outv]",
          "[outv]setparams=color_primaries=bt709:color_trc=bt709[vsdr]",
        ],
        "inputs": [
          "-i",
          "/media/wide.mp4",
          "-i",
          "/media/square.mp4",
        ],
      }
    `);
  });
});

describe('pictures above the storyline', () => {
  it('leave texts to the layer compositing, yet the programme lasts as long as they do', () => {
    const text = { id: 't1', sourceId: 'text', in: 3600, out: 3605, transcript: null, mask: null, trimmedGaps: [], connectStartSec: 2, videoTrack: 1 };
    const document = { ...projects['cut storyline'].document, liftedClips: [text] };
    const built = buildExportCommand(document, request);
    expect(built.duration).toBe(7);
    expect(built.plan.commands[0].args.filter((arg) => arg === '-i')).toHaveLength(1);
    expect(built.plan.commands[0].args.find((arg) => arg.includes('concat=n='))).toContain('color=c=black:s=320x180:r=30:d=4.000000[v2]');
  });
});

describe('export target', () => {
  it.each([
    [{ width: 3840, height: 2160 }, { width: 3840, height: 2160, fps: 30 }],
    [{ width: 1080, height: 1920, exportShortEdge: 720 }, { width: 720, height: 1280, fps: 30 }],
    [{ width: 1920, height: 1080, fps: 60 }, { width: 1920, height: 1080, fps: 60 }],
  ])('%j exports at %j', (stored, target) => {
    expect(exportTarget(normalizeExportSettings(stored))).toEqual(target);
  });

  it('without a chosen resolution, matches the footage', () => {
    // The fixtures' 320 x 180 canvas stores its short edge; without it the tiny footage exports at 480.
    const { document } = projects['cut storyline'];
    expect(documentExportTarget(document)).toEqual({ width: 320, height: 180, fps: 30 });
    const matched = { ...document, output: normalizeExportSettings({ width: 1920, height: 1080, fps: 30 }) };
    expect(documentExportTarget(matched)).toEqual({ width: 854, height: 480, fps: 30 });
    const uhd = { ...matched, sources: matched.sources.map((s) => ({ ...s, info: { ...s.info, width: 3840, height: 2160 } })) };
    expect(documentExportTarget(uhd)).toEqual({ width: 3840, height: 2160, fps: 30 });
    expect(buildExportCommand(uhd, request).plan.commands[0].args.join(' ')).toContain('pad=3840:2160:');
  });

  it('a frame rate that follows the footage exports at the matched rate, a chosen one at its own', () => {
    const { document } = projects['cut storyline'];
    const pal = { ...document, sources: document.sources.map((s) => ({ ...s, info: { ...s.info, frameRate: 25 } })) };
    const following = { ...pal, output: { ...normalizeExportSettings({ width: 320, height: 180, fps: 30 }), matchFootageFps: true as const } };
    expect(documentExportTarget(following).fps).toBe(24);
    expect(buildExportCommand(following, request).plan.commands[0].args.join(' ')).toMatch(/fps=24|r=24/);
    expect(documentExportTarget({ ...pal, output: normalizeExportSettings({ width: 320, height: 180, fps: 30 }) }).fps).toBe(30);
  });
});

describe('export threads', () => {
  it.each([
    [undefined, 4],
    [1, 1],
    [4, 4],
    [8, 6],
    [16, 12],
    [128, 48],
  ])('%s logical processors give %i threads', (processors, threads) => {
    expect(exportThreads(processors)).toBe(threads);
  });

  it('puts them on the graph, its filters and its encoder', () => {
    const { plan } = buildExportCommand(projects['cut storyline']!.document, { ...request, threads: 6 });
    const args = plan.commands[0]!.args;
    expect(args.slice(0, 8)).toEqual(['-hide_banner', '-y', '-filter_threads', '6', '-filter_complex_threads', '6', '-threads', '6']);
  });
});

describe('pieces side by side', () => {
  it.each([
    ['4 processors: one picture process', 4, 'video', false, 1],
    ['12 processors leave 9 threads: two', 12, 'video', false, 2],
    ['64 processors: at most three picture processes', 64, 'video', false, 3],
    ['a hardware encoder has one engine', 64, 'video', true, 1],
    ['sound-only pieces: at most four', 64, 'audio', false, 4],
    ['an unknown count counts as 4', undefined, 'audio', false, 1],
  ] as const)('%s', (_name, processors, kind, hardware, expected) => {
    expect(pieceProcesses(processors, kind, hardware)).toBe(expected);
  });
});
