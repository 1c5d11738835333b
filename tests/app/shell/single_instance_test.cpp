// The launch's claim on the instance socket against the three peers a launch meets: a running
// instance that answers (the launch is handed over), nothing or a socket file left by a crash (the
// launch becomes the instance), and an instance that is closing, which no longer answers and keeps
// its socket until it has ended (the launch waits for it and starts in its place).
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace lq::shell {
namespace {

// A peer on the socket path made with the system's calls, so it runs on its own thread while the
// launch under test blocks in its waits.
class PeerSocket {
 public:
  explicit PeerSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
  }
  ~PeerSocket() {
    join();
    close();
  }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  // Answers one launch as a running instance does.
  void answer_once() {
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      char line[16] = {};
      std::size_t got = 0;
      while (got < sizeof(line) - 1 && (got == 0 || line[got - 1] != '\n')) {
        const ssize_t n = ::read(client, line + got, 1);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      asked = std::string(line, got);
      ::write(client, "ok\n", 3);
      ::close(client);
    });
  }
  // Stops listening after `delay` without answering, as a closing instance does when it ends.
  void end_after(std::chrono::milliseconds delay) {
    thread_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      close();
    });
  }

  void join() {
    if (thread_.joinable()) thread_.join();
  }

  // What the launch said, once answered.
  std::string asked;

 private:
  void close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  std::atomic<int> fd_;
  std::thread thread_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { application_ = new QCoreApplication(argc_, argv_); }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // Whether a later launch reaches a listening instance on the path.
  bool someone_listens() const {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(path_));
    return probe.waitForConnected(1000);
  }

  test::TempDir dir_{"lq-instance-"};
  std::string path_ = (dir_.path() / "app.instance").string();
  static inline int argc_ = 1;
  static inline char arg0_[] = "single_instance_test";
  static inline char* argv_[] = {arg0_, nullptr};
  static inline QCoreApplication* application_ = nullptr;
};

TEST_F(SingleInstanceTest, ARunningInstanceThatAnswersTakesTheLaunch) {
  PeerSocket running(path_);
  running.answer_once();
  SingleInstance launch(nullptr);
  EXPECT_FALSE(launch.claim(QString::fromStdString(path_)));
  running.join();
  EXPECT_EQ(running.asked, "activate\n");
}

TEST_F(SingleInstanceTest, NoInstanceOrALeftOverSocketFileLeavesTheLaunchTheInstance) {
  for (const bool left_over : {false, true}) {
    SCOPED_TRACE(left_over ? "a socket file from a crash" : "no socket file");
    if (left_over) PeerSocket crashed(path_);  // bound, listened, gone: its file stays
    SingleInstance launch(nullptr);
    EXPECT_TRUE(launch.claim(QString::fromStdString(path_)));
    EXPECT_TRUE(someone_listens());
  }
}

TEST_F(SingleInstanceTest, ALaunchWhileTheInstanceClosesStartsOnceItHasEnded) {
  auto closing = std::make_unique<PeerSocket>(path_);
  closing->end_after(std::chrono::milliseconds(1500));
  SingleInstance launch(nullptr);
  EXPECT_TRUE(launch.claim(QString::fromStdString(path_)));
  closing.reset();
  EXPECT_TRUE(someone_listens());
}

}  // namespace
}  // namespace lq::shell
