// A fake core for page tests: installFakeCore() before, fake.uninstall() after.

export {
  FakeCore,
  FakeEventBus,
  installFakeCore,
  type FakeCall,
  type FakeChannelSender,
  type FakeCoreOptions,
  type FakeHandler,
  type FakeRequest,
} from './fakeCore';
