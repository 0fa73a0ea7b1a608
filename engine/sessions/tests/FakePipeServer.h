// A scripted database server for the remote client's tests: a thread listening on the
// socket of "<dir>/pipes/<server>/QuorvelServer6" (ORMIDAL_PIPE_DIR is set to
// "<dir>/pipes"), accepting one connection and answering each request it receives with
// the recorded replies of its step. Every request's bytes are kept for the test to check.
#pragma once

#include "QvlPipeMessages.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using TBytes = std::vector<uint8_t>;

// A message built field by field (replies of the script, expected requests).
inline TBytes Message(const std::function<void(TQvlFormatter&)>& fields) {
  ThvMemoryStream stream;
  TQvlFormatter f(&stream);
  fields(f);
  const uint8_t* p = stream.Memory();
  return TBytes(p, p + stream.GetSize());
}

// A reply of kind 2 (the result) for a request number, with its fields.
inline TBytes Reply(int16_t requestNo, const std::function<void(TQvlFormatter&)>& fields = {}) {
  return Message([&](TQvlFormatter& f) {
    f.WriteInt16(QvlMsgResult);
    f.WriteInt16(requestNo);
    if (fields) fields(f);
  });
}

inline TBytes Hex(const std::string& text) {
  TBytes bytes;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

struct TFakeStep {
  std::vector<TBytes> Replies; // each sent as one frame
  TBytes RawAfter;             // bytes sent as they stand after the replies (broken frames)
  bool Close = false;          // close the connection after answering
  bool HoldReply = false;      // answer only once the test calls Release()
};

// A step answering with these replies.
inline TFakeStep Answer(std::vector<TBytes> replies) {
  TFakeStep step;
  step.Replies = std::move(replies);
  return step;
}

// A step answering request no with one 16-bit result.
inline TFakeStep Answer16(int16_t no, int16_t result) {
  return Answer({Reply(no, [=](TQvlFormatter& f) { f.WriteInt16(result); })});
}

class TFakePipeServer {
public:
  TFakePipeServer(const std::string& dir, const std::string& server = "dbhost") {
    const std::string pipes = dir + "/pipes";
    std::filesystem::create_directories(pipes + "/" + server);
    ::chmod((pipes + "/" + server).c_str(), 0755);
    ::setenv("ORMIDAL_PIPE_DIR", pipes.c_str(), 1);
    FPath = pipes + "/" + server + "/QuorvelServer6";
    FListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", FPath.c_str());
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(FListen, 4) != 0)
      FPath.clear();
  }
  ~TFakePipeServer() {
    Release();
    if (FThread.joinable()) {
      ::shutdown(FListen, SHUT_RDWR);
      if (FConn >= 0) ::shutdown(FConn, SHUT_RDWR);
      FThread.join();
    }
    if (FConn >= 0) ::close(FConn);
    ::close(FListen);
  }

  bool Listening() const { return !FPath.empty(); }
  const std::string& Path() const { return FPath; }

  // Starts answering: each request read takes the next step.
  void Run(std::vector<TFakeStep> steps) {
    FSteps = std::move(steps);
    FThread = std::thread([this] { Serve(); });
  }
  // Starts answering every request with what answer makes of it, until the client closes.
  void Respond(std::function<TBytes(const TBytes& request)> answer) {
    FThread = std::thread([this, answer = std::move(answer)] {
      FConn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      TBytes request;
      while (FConn >= 0 && ReadFrame(request))
        SendFrame(answer(request));
    });
  }
  // Waits for the script's end (the client closed, or the steps are used up and the client
  // closed after them) and answers the requests received, one message each.
  std::vector<TBytes> Join() {
    if (FThread.joinable()) FThread.join();
    return FReceived;
  }
  // Lets a held step send its replies.
  void Release() {
    std::lock_guard<std::mutex> lock(FMutex);
    FReleased = true;
    FCondition.notify_all();
  }
  // Whether the client sent anything after the steps were used up (it must not have).
  bool ExtraBytes() const { return FExtra; }

private:
  bool ReadAll(uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t got = ::recv(FConn, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  bool ReadFrame(TBytes& message) {
    uint8_t header[4];
    if (!ReadAll(header, 4)) return false;
    const uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    message.assign(n, 0);
    return ReadAll(message.data(), n);
  }
  void SendFrame(const TBytes& message) {
    TBytes frame(4);
    const auto n = static_cast<uint32_t>(message.size());
    for (int i = 0; i < 4; ++i)
      frame[i] = static_cast<uint8_t>(n >> (8 * i));
    frame.insert(frame.end(), message.begin(), message.end());
    SendRaw(frame);
  }
  void SendRaw(const TBytes& bytes) {
    if (!bytes.empty()) (void)::send(FConn, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void Serve() {
    FConn = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (FConn < 0) return;
    for (const TFakeStep& step : FSteps) {
      TBytes request;
      if (!ReadFrame(request)) return;
      FReceived.push_back(std::move(request));
      if (step.HoldReply) {
        std::unique_lock<std::mutex> lock(FMutex);
        FCondition.wait(lock, [this] { return FReleased; });
        FReleased = false;
      }
      for (const TBytes& reply : step.Replies)
        SendFrame(reply);
      SendRaw(step.RawAfter);
      if (step.Close) {
        ::shutdown(FConn, SHUT_RDWR);
        return;
      }
    }
    uint8_t byte;
    FExtra = ::recv(FConn, &byte, 1, 0) > 0;
  }

  std::string FPath;
  int FListen = -1;
  int FConn = -1;
  std::vector<TFakeStep> FSteps;
  std::vector<TBytes> FReceived;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FReleased = false;
  bool FExtra = false;
};
