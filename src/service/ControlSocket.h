#pragma once
// The local control channel: a Unix-domain stream socket, owner-only (0600 from the first
// instant), carrying one JSON object per line in each direction. One poll thread serves
// the listener and every client; each whole line received is handed to the owner's thread
// through a post function, and answers are queued per client and written by the poll
// thread. A second instance that finds the socket alive does not serve it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zr {

class TZRThread;

class TControlServer {
 public:
  using MessageHandler = std::function<void(uint64_t client, const std::string& line)>;
  using Poster = std::function<void(std::function<void()>)>;

  // Lines longer than this drop the client (logged): the channel carries small commands.
  static constexpr size_t kMaxLineBytes = 1 << 20;
  // A client that has this much unsent keeps its queue: further writes answer false.
  static constexpr size_t kMaxQueuedBytes = 100u << 20;
  static constexpr int kMaxClients = 1000;

  TControlServer(std::string path, MessageHandler onMessage, Poster post);
  ~TControlServer();
  TControlServer(const TControlServer&) = delete;
  TControlServer& operator=(const TControlServer&) = delete;

  // Binds the socket (replacing a socket file no process answers on) and starts the poll
  // thread. Answers empty on success, else the reason.
  std::string Start();
  // Ends the poll thread, closes every client and removes the socket file.
  void Stop();
  bool Active() const { return active_.load(); }
  const std::string& Path() const { return path_; }

  // Any thread: queues one line (a line end is added) for a client; false when the client
  // is gone or its queue is full.
  bool Write(uint64_t client, const std::string& line);
  // Queues the line for every client; false when one of them refused it.
  bool Broadcast(const std::string& line);
  int ClientCount();

 private:
  struct Client {
    int fd = -1;
    std::string in;
    std::string out;
  };
  void PollLoop();
  void Wake();
  void Accept();
  // False when the client has gone or must be dropped.
  bool ReadClient(uint64_t id, Client& c);
  bool WriteClient(Client& c);

  const std::string path_;
  MessageHandler onMessage_;
  Poster post_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // guards clients_ and nextId_
  std::map<uint64_t, Client> clients_;
  uint64_t nextId_ = 0;
  std::unique_ptr<TZRThread> thread_;
};

// DataFolder + "PokerCorvane7Pipe.sock", or the same name under /run/pokercorvane7/ (or
// the user's runtime folder) when that path does not fit a socket address.
std::string ControlSocketPath(const std::string& dataFolder);

// The service's channel: created on the service thread, messages handled there. Logs
// "Named Pipe server could not be started" (and why) when it cannot serve.
void StartPipeServer(const std::string& dataFolder);
void StopPipeServer() noexcept;
// The channel of this process, or null.
std::shared_ptr<TControlServer> PipeServer();

// The service side of the messages: "Debug" (any letter case) answers the asker; anything
// else gets no answer.
void OnPipeMessage(TControlServer& server, uint64_t client, const std::string& line);
// The "Status" line from the figures of the last refresh.
std::string StatusMessage();
// Pushes StatusMessage() to every client; never raises, logs nothing.
void BroadcastStatus() noexcept;

}  // namespace zr
