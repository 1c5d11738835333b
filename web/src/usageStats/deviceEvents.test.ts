import { describe, expect, it } from 'vitest';
import { deviceEvents, type DeviceFacts } from './deviceEvents';

const facts = (over: Partial<DeviceFacts>): DeviceFacts => ({
  cores: 8,
  ramGb: 16,
  gpuVendors: [],
  cpuModel: null,
  gpuModels: [],
  systemLanguage: null,
  ...over,
});

const detail = (list: ReturnType<typeof deviceEvents>, item: string) => list.filter((e) => e.item === item).map((e) => e.detail);

describe('device events', () => {
  it.each([
    [0, null, 'unknown', 'unknown'],
    [1, 0, '1-2', 'unknown'],
    [2, 4, '1-2', '1-4'],
    [3, 5, '3-4', '5-8'],
    [16, 16, '9-16', '9-16'],
    [17, 33, '17-32', '33-64'],
    [64, 128, '33-64', '65-128'],
    [65, 129, '65+', '129+'],
  ])('%s cores and %s GiB fall in the ranges %s and %s', (cores, ramGb, coreRange, ramRange) => {
    const list = deviceEvents(facts({ cores, ramGb }));
    expect([detail(list, 'cores'), detail(list, 'ram_gb')]).toEqual([[coreRange], [ramRange]]);
  });

  it('sends each vendor and each distinct model, texts lower-cased, and "unknown" for what is missing', () => {
    expect(deviceEvents(facts({ gpuVendors: ['nvidia', 'intel'], gpuModels: ['rtx-4070', 'uhd-770', 'rtx-4070'], cpuModel: 'Core-I7', systemLanguage: 'zh-Hans-CN' })).slice(2)).toEqual([
      { item: 'gpu_vendor', detail: 'nvidia' },
      { item: 'gpu_vendor', detail: 'intel' },
      { item: 'gpu_model', detail: 'rtx-4070' },
      { item: 'gpu_model', detail: 'uhd-770' },
      { item: 'cpu_model', detail: 'core-i7' },
      { item: 'system_language', detail: 'zh-hans-cn' },
    ]);
    expect(deviceEvents(facts({})).slice(2)).toEqual([
      { item: 'gpu_model', detail: 'unknown' },
      { item: 'cpu_model', detail: 'unknown' },
      { item: 'system_language', detail: 'unknown' },
    ]);
  });
});
