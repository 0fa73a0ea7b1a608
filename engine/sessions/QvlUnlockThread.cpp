/*
 * Wakes at a fixed period and sweeps the catalog's base tables under one lock, so that a table
 * finishes an unlock it put off without waiting for a caller to touch it.
 */
#include "QvlUnlockThread.h"

#include "OsThread.h"
#include "OsTime.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlServices.h"

#include <mutex>

TQvlUnlockThread::TQvlUnlockThread(TQvlCatalog* catalog)
    : FCatalog(catalog), FThread(std::make_unique<TOsThread>([this](TOsThread&) { Execute(); })) {}

TQvlUnlockThread::~TQvlUnlockThread() {
  FThread.reset(); // stops and joins
}

void TQvlUnlockThread::Start() {
  FThread->Start();
}

void TQvlUnlockThread::Terminate() {
  FThread->Terminate();
}

bool TQvlUnlockThread::Terminated() const {
  return FThread->Terminated();
}

void TQvlUnlockThread::WaitFor() {
  FThread->WaitFor();
}

void TQvlUnlockThread::Execute() {
  // The sleep comes first, so termination during it ends the loop without a further sweep. The
  // catalog's own clock, when set, replaces the system's.
  while (FThread->SleepUnlessTerminated(PeriodMs))
    Sweep(FCatalog->TickCount ? FCatalog->TickCount() : OsTickCount());
}

int32_t TQvlUnlockThread::Sweep(uint32_t ticks) {
  ThvCriticalSection* sync = FCatalog->RelationListSync();
  if (!sync) return 0;
  std::lock_guard<ThvCriticalSection> guard(*sync);
  int32_t failures = 0;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    // Null both for an empty slot and for a relation that is not a base table.
    auto* table = dynamic_cast<TQvlBaseTable*>(FCatalog->GetRelation(i));
    if (!table) continue;
    try {
      table->CheckUnlock(ticks);
    } catch (const std::exception& e) {
      ++failures;
      // Logging may itself raise, which must not end the sweep.
      try {
        FCatalog->Services()->LogMessage(1, "Unlock", table->StdName() + ": " + e.what());
      } catch (...) {
      }
    } catch (...) {
      ++failures;
    }
  }
  return failures;
}
