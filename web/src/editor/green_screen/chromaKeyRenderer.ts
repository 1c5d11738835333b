// The colour key on the graphics card (WebGL 1): one program keys a picture (writing the coverage
// as a grey mask, or the keyed picture itself), one refines a mask along one axis; the masks
// ping-pong between two textures. The per-pixel numbers are those of chromaKeyMaths.

import { MAX_KEY_COLOURS, MAX_PASS_OFFSET, passWeights, type KeyUniforms, type MattePass } from './chromaKeyMaths';

const VERTEX = `
attribute vec2 a_position;
varying vec2 v_uv;
void main() {
  v_uv = (a_position + 1.0) * 0.5;
  gl_Position = vec4(a_position, 0.0, 1.0);
}`;

const KEY = `
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_image;
uniform sampler2D u_mask;
uniform vec3 u_key;
uniform float u_radius;
uniform float u_width;
uniform float u_spill;
uniform float u_keyChannel;
uniform float u_chroma;
uniform float u_sampleCount;
uniform vec3 u_samples[${MAX_KEY_COLOURS}];
uniform float u_black;
uniform float u_white;
// 0: write the coverage as a grey mask; 1: key with the coverage computed here; 2: key with the mask's.
uniform float u_mode;
// What the final draw shows: 0 the keyed picture, 1 its matte in grey, 2 the picture unkeyed.
uniform float u_output;

float evenRound(float x) {
  float f = floor(x);
  if (abs(x - f - 0.5) < 1e-4) return mod(f, 2.0) == 0.0 ? f : f + 1.0;
  return floor(x + 0.5);
}

vec3 keySpace(vec3 c) {
  vec3 b = floor(c * 255.0 + 0.5);
  vec3 p = vec3(128.0, 128.0, 0.0);
  p += vec3(evenRound(b.r * -0.114572), evenRound(b.r * 0.5), evenRound(b.r * 0.02126));
  p += vec3(evenRound(b.g * -0.385428), evenRound(b.g * -0.454153), evenRound(b.g * 0.07152));
  p += vec3(evenRound(b.b * 0.5), evenRound(b.b * -0.045847), evenRound(b.b * 0.00722));
  return clamp(p, 0.0, 255.0) / 255.0;
}

float coverageOf(vec3 rgb) {
  float d;
  if (u_chroma > 0.5) {
    vec3 point = keySpace(rgb);
    d = 2.0;
    for (int i = 0; i < ${MAX_KEY_COLOURS}; i++) {
      if (float(i) < u_sampleCount) d = min(d, length(point - u_samples[i]) / sqrt(3.0));
    }
  } else {
    d = length(rgb - u_key) / sqrt(3.0);
  }
  float c = u_width > 0.0 ? clamp((d - u_radius) / u_width, 0.0, 1.0) : (d <= u_radius ? 0.0 : 1.0);
  if (u_black > 0.0 || u_white < 1.0 || u_mode < 0.5) c = floor(255.0 * c + 0.0001) / 255.0;
  return clamp((c - u_black) / (u_white - u_black), 0.0, 1.0);
}

vec3 despilled(vec3 rgb) {
  if (u_spill <= 0.0) return rgb;
  float c = u_keyChannel < 0.5 ? rgb.r : (u_keyChannel < 1.5 ? rgb.g : rgb.b);
  vec2 others = u_keyChannel < 0.5 ? rgb.gb : (u_keyChannel < 1.5 ? rgb.rb : rgb.rg);
  float middle = (max(others.x, others.y) + min(others.x, others.y)) * 0.5;
  float pulled = max(0.0, c - u_spill * max(0.0, c - middle));
  if (u_keyChannel < 0.5) return vec3(pulled, rgb.g, rgb.b);
  if (u_keyChannel < 1.5) return vec3(rgb.r, pulled, rgb.b);
  return vec3(rgb.r, rgb.g, pulled);
}

void main() {
  vec4 pixel = texture2D(u_image, v_uv);
  if (u_mode < 0.5) {
    float c = coverageOf(pixel.rgb);
    gl_FragColor = vec4(c, c, c, 1.0);
    return;
  }
  if (u_output > 1.5) {
    gl_FragColor = pixel;
    return;
  }
  float coverage = u_mode < 1.5 ? coverageOf(pixel.rgb) : texture2D(u_mask, v_uv).r;
  if (u_output > 0.5) {
    float m = pixel.a * coverage;
    gl_FragColor = vec4(m, m, m, 1.0);
    return;
  }
  gl_FragColor = vec4(despilled(pixel.rgb), pixel.a * coverage);
}`;

const PASS = `
precision highp float;
varying vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_step;
// 0 erode, 1 dilate, 2 blur.
uniform float u_operation;
uniform float u_radius;
uniform float u_weights[${2 * MAX_PASS_OFFSET + 1}];

void main() {
  float whole = floor(u_radius);
  float reach = ceil(u_radius);
  float near = u_operation < 0.5 ? 1.0 : 0.0;
  float far = near;
  float sum = 0.0;
  float total = 0.0;
  for (int k = 0; k < ${2 * MAX_PASS_OFFSET + 1}; k++) {
    float o = float(k - ${MAX_PASS_OFFSET});
    float v = texture2D(u_source, v_uv + o * u_step).r;
    if (abs(o) <= whole) near = u_operation < 0.5 ? min(near, v) : max(near, v);
    if (abs(o) <= reach) far = u_operation < 0.5 ? min(far, v) : max(far, v);
    sum += u_weights[k] * v;
    total += u_weights[k];
  }
  float c;
  if (u_operation > 1.5) c = floor(255.0 * sum / max(total, 1e-6) + 0.5) / 255.0;
  else c = floor(255.0 * mix(near, far, u_radius - whole) + 0.0001) / 255.0;
  gl_FragColor = vec4(c, c, c, 1.0);
}`;

const KEY_UNIFORMS = ['u_image', 'u_mask', 'u_key', 'u_radius', 'u_width', 'u_spill', 'u_keyChannel', 'u_chroma', 'u_sampleCount', 'u_samples', 'u_black', 'u_white', 'u_mode', 'u_output'] as const;
const PASS_UNIFORMS = ['u_source', 'u_step', 'u_operation', 'u_radius', 'u_weights'] as const;

type Locations<T extends readonly string[]> = Record<T[number], WebGLUniformLocation>;

interface Program<T extends readonly string[]> {
  program: WebGLProgram;
  uniforms: Locations<T>;
  position: number;
}

function compile(gl: WebGLRenderingContext, type: number, text: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error('Could not allocate the chroma key shader');
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader);
    gl.deleteShader(shader);
    throw new Error(`Could not allocate the chroma key shader${log ? `: ${log}` : ''}`);
  }
  return shader;
}

function link<T extends readonly string[]>(gl: WebGLRenderingContext, fragment: string, names: T): Program<T> {
  const program = gl.createProgram();
  if (!program) throw new Error('Could not allocate the chroma key shader program');
  const shaders = [compile(gl, gl.VERTEX_SHADER, VERTEX), compile(gl, gl.FRAGMENT_SHADER, fragment)];
  for (const shader of shaders) gl.attachShader(program, shader);
  gl.linkProgram(program);
  for (const shader of shaders) gl.deleteShader(shader);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error('Could not link the chroma key shader');
  const uniforms = {} as Locations<T>;
  for (const name of names as readonly T[number][]) {
    const location = gl.getUniformLocation(program, name);
    if (!location) throw new Error(`Missing chroma key shader uniform: ${name}`);
    uniforms[name] = location;
  }
  return { program, uniforms, position: gl.getAttribLocation(program, 'a_position') };
}

function texture(gl: WebGLRenderingContext, filter: number, what: string): WebGLTexture {
  const made = gl.createTexture();
  if (!made) throw new Error(what);
  gl.bindTexture(gl.TEXTURE_2D, made);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return made;
}

interface Matte {
  texture: WebGLTexture;
  target: WebGLFramebuffer;
}

/** What a draw shows: the keyed picture, its matte (white solid, black removed), or the picture as it is. */
export type KeyOutput = 'key' | 'matte' | 'original';
const OUTPUTS: Record<KeyOutput, number> = { key: 0, matte: 1, original: 2 };

export class ChromaKeyRenderer {
  private readonly key: Program<typeof KEY_UNIFORMS>;
  private readonly pass: Program<typeof PASS_UNIFORMS>;
  private readonly image: WebGLTexture;
  private readonly geometry: WebGLBuffer;
  private mattes: Matte[] = [];
  private matteSize = { width: 0, height: 0 };

  /** Throws the allocation that failed. */
  constructor(private readonly gl: WebGLRenderingContext) {
    this.key = link(gl, KEY, KEY_UNIFORMS);
    this.pass = link(gl, PASS, PASS_UNIFORMS);
    this.image = texture(gl, gl.LINEAR, 'Could not allocate the chroma key texture');
    const geometry = gl.createBuffer();
    if (!geometry) throw new Error('Could not allocate the chroma key geometry');
    this.geometry = geometry;
    gl.bindBuffer(gl.ARRAY_BUFFER, geometry);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  }

  /** The canvas's WebGL context; throws "WebGL is unavailable" where the page has none. */
  static contextOf(canvas: HTMLCanvasElement): WebGLRenderingContext {
    const gl = canvas.getContext('webgl', { alpha: true, premultipliedAlpha: false, preserveDrawingBuffer: true, antialias: false, depth: false, stencil: false, powerPreference: 'high-performance' });
    if (!gl) throw new Error('WebGL is unavailable');
    return gl;
  }

  private ensureMattes(width: number, height: number) {
    if (this.matteSize.width === width && this.matteSize.height === height && this.mattes.length === 2) return;
    const gl = this.gl;
    this.freeMattes();
    for (let i = 0; i < 2; i += 1) {
      const made = texture(gl, gl.NEAREST, 'Could not allocate the chroma matte');
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      const target = gl.createFramebuffer();
      if (!target) throw new Error('Could not allocate the chroma matte target');
      gl.bindFramebuffer(gl.FRAMEBUFFER, target);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, made, 0);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) throw new Error('Chroma matte target is incomplete');
      this.mattes.push({ texture: made, target });
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    this.matteSize = { width, height };
  }

  private freeMattes() {
    for (const matte of this.mattes) {
      this.gl.deleteTexture(matte.texture);
      this.gl.deleteFramebuffer(matte.target);
    }
    this.mattes = [];
  }

  private quad(program: Program<readonly string[]>) {
    const gl = this.gl;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.geometry);
    gl.enableVertexAttribArray(program.position);
    gl.vertexAttribPointer(program.position, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  private runKey(u: KeyUniforms, mode: number, target: WebGLFramebuffer | null, mask: WebGLTexture | null, output: KeyOutput = 'key') {
    const gl = this.gl;
    const { program, uniforms } = this.key;
    gl.useProgram(program);
    gl.bindFramebuffer(gl.FRAMEBUFFER, target);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.image);
    gl.uniform1i(uniforms.u_image, 0);
    gl.activeTexture(gl.TEXTURE1);
    // A draw without a mask never reads it, but the engine warns in the log of every draw that
    // leaves the sampler's unit empty: the picture stands in.
    gl.bindTexture(gl.TEXTURE_2D, mask ?? this.image);
    gl.uniform1i(uniforms.u_mask, 1);
    gl.uniform3fv(uniforms.u_key, u.key);
    gl.uniform1f(uniforms.u_radius, u.radius);
    gl.uniform1f(uniforms.u_width, u.width);
    gl.uniform1f(uniforms.u_spill, u.spill);
    gl.uniform1f(uniforms.u_keyChannel, u.keyChannel);
    gl.uniform1f(uniforms.u_chroma, u.chroma ? 1 : 0);
    gl.uniform1f(uniforms.u_sampleCount, u.samples.length);
    const samples = new Float32Array(3 * MAX_KEY_COLOURS);
    u.samples.forEach((s, i) => samples.set(s, 3 * i));
    gl.uniform3fv(uniforms.u_samples, samples);
    gl.uniform1f(uniforms.u_black, u.black);
    gl.uniform1f(uniforms.u_white, u.white);
    gl.uniform1f(uniforms.u_mode, mode);
    gl.uniform1f(uniforms.u_output, OUTPUTS[output]);
    this.quad(this.key);
  }

  private runPass(pass: MattePass, from: Matte, to: Matte, width: number, height: number) {
    const gl = this.gl;
    const { program, uniforms } = this.pass;
    gl.useProgram(program);
    gl.bindFramebuffer(gl.FRAMEBUFFER, to.target);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, from.texture);
    gl.uniform1i(uniforms.u_source, 0);
    gl.uniform2f(uniforms.u_step, pass.axis === 'x' ? 1 / width : 0, pass.axis === 'y' ? 1 / height : 0);
    gl.uniform1f(uniforms.u_operation, pass.operation === 'erode' ? 0 : pass.operation === 'dilate' ? 1 : 2);
    gl.uniform1f(uniforms.u_radius, pass.radius);
    gl.uniform1fv(uniforms.u_weights, pass.operation === 'blur' ? passWeights(pass.radius) : new Array(2 * MAX_PASS_OFFSET + 1).fill(0));
    this.quad(this.pass);
  }

  /** Keys one frame of `source` (width x height, its own size) into the canvas. */
  draw(source: TexImageSource, width: number, height: number, u: KeyUniforms, passes: readonly MattePass[], output: KeyOutput = 'key') {
    const gl = this.gl;
    const canvas = gl.canvas as HTMLCanvasElement;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    gl.viewport(0, 0, width, height);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.image);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
    if (passes.length === 0 || output === 'original') {
      this.runKey(u, 1, null, null, output);
      return;
    }
    this.ensureMattes(width, height);
    this.runKey(u, 0, this.mattes[0].target, null);
    let at = 0;
    for (const pass of passes) {
      this.runPass(pass, this.mattes[at], this.mattes[1 - at], width, height);
      at = 1 - at;
    }
    this.runKey(u, 2, null, this.mattes[at].texture, output);
  }

  dispose() {
    const gl = this.gl;
    this.freeMattes();
    gl.deleteTexture(this.image);
    gl.deleteBuffer(this.geometry);
    gl.deleteProgram(this.key.program);
    gl.deleteProgram(this.pass.program);
  }
}
