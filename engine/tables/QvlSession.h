// Sessions and the process-wide session list. A session's handle is its slot in the list
// plus 1 (1..100); relation handles carry it in their high byte.
#pragma once

#include "hvUtils.h"

#include <cstdint>
#include <memory>
#include <vector>

// One connection of the process to one database: local (works on the files itself) or
// remote (every call goes to a database server).
class TQvlSession {
public:
  virtual ~TQvlSession() = default;
  // Whether the session has an open database or server connection.
  virtual bool GetIsOpen() = 0;
  // Called once the session has its handle: 0 or positive on success, negative on failure.
  virtual int16_t Initialize(int16_t sessionHdl) = 0;
  // Releases what Initialize and the session's work acquired.
  virtual void Uninitialize() = 0;

  int32_t FConnectionId = -1;
};

// Every operation takes the list's critical section; it guards the slots, not the
// sessions' own work.
class TSessionList {
public:
  static constexpr int16_t MaxSessions = 100;

  // The process-wide objects that closing a session uses (the page manager, the relation
  // list) are made before the list: destroyed in the reverse order at the process's end,
  // they outlive it, and a process that ends with sessions open closes them on whole
  // objects.
  TSessionList();
  // Uninitialises every session still in the list, then frees them: each one's tables are
  // closed and their modified pages written.
  ~TSessionList();
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // The first empty slot (or a new one) takes the session; its handle, or -1 (the session
  // is not taken) when 100 sessions exist.
  int16_t AddSession(std::unique_ptr<TQvlSession> session);
  // Uninitialises and frees the session; its slot stays empty for reuse. An unknown handle
  // does nothing.
  void DeleteSession(int16_t sessHdl);
  bool ExistsSessionHdl(int16_t sessHdl);
  // The session exists and has an open database.
  bool ValidSessionHdl(int16_t sessHdl);
  // The session of the handle; nothing for an empty slot or a handle outside the list.
  TQvlSession* GetSession(int16_t sessHdl);
  int32_t Count();

private:
  std::vector<std::unique_ptr<TQvlSession>> FSessions;
  ThvCriticalSection FCriticalSection;
};

// The process-wide session list and its shortcuts.
TSessionList& SessionList();
inline bool SessionExists(int16_t sessHdl) {
  return SessionList().ExistsSessionHdl(sessHdl);
}
inline bool SessionHandleValid(int16_t sessHdl) {
  return SessionList().ValidSessionHdl(sessHdl);
}
inline TQvlSession* SessionOfHandle(int16_t sessHdl) {
  return SessionList().GetSession(sessHdl);
}
