/*
 * Keeps sessions in a vector whose positions give the handles, so slots are emptied but not
 * removed while the list lives. Methods call each other with the critical section already held, so
 * it must allow re-entry by the same thread. Uninitialize runs under that lock too.
 */
#include "QvlSession.h"

#include "QvlPageMan.h"
#include "QvlRelationList.h"

#include <mutex>

TSessionList::TSessionList() {
  PageManager();
  RelationList();
}

TSessionList::~TSessionList() {
  std::lock_guard lock(FCriticalSection);
  for (auto& session : FSessions)
    if (session) session->Uninitialize();
  FSessions.clear();
}

int16_t TSessionList::AddSession(std::unique_ptr<TQvlSession> session) {
  std::lock_guard lock(FCriticalSection);
  for (size_t i = 0; i < FSessions.size(); ++i)
    if (!FSessions[i]) {
      FSessions[i] = std::move(session);
      return int16_t(i + 1);
    }
  if (FSessions.size() >= size_t(MaxSessions)) return -1;
  FSessions.push_back(std::move(session));
  return int16_t(FSessions.size());
}

void TSessionList::DeleteSession(int16_t sessHdl) {
  // Declared outside the locked block, so the session's destructor runs after the lock is
  // released.
  std::unique_ptr<TQvlSession> session;
  {
    std::lock_guard lock(FCriticalSection);
    if (!ExistsSessionHdl(sessHdl)) return;
    FSessions[size_t(sessHdl - 1)]->Uninitialize();
    session = std::move(FSessions[size_t(sessHdl - 1)]);
  }
}

bool TSessionList::ExistsSessionHdl(int16_t sessHdl) {
  std::lock_guard lock(FCriticalSection);
  return sessHdl > 0 && size_t(sessHdl) <= FSessions.size() && FSessions[size_t(sessHdl - 1)];
}

bool TSessionList::ValidSessionHdl(int16_t sessHdl) {
  std::lock_guard lock(FCriticalSection);
  // Holding the lock across both calls keeps DeleteSession from freeing the session between them.
  return ExistsSessionHdl(sessHdl) && GetSession(sessHdl)->GetIsOpen();
}

// The list keeps ownership; the pointer dangles once DeleteSession frees the session.
TQvlSession* TSessionList::GetSession(int16_t sessHdl) {
  std::lock_guard lock(FCriticalSection);
  if (sessHdl < 1 || size_t(sessHdl) > FSessions.size()) return nullptr;
  return FSessions[size_t(sessHdl - 1)].get();
}

int32_t TSessionList::Count() {
  std::lock_guard lock(FCriticalSection);
  // Counts emptied slots too.
  return int32_t(FSessions.size());
}

TSessionList& SessionList() {
  static TSessionList list;
  return list;
}
