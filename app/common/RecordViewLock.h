// A record view that another window opens on one chosen record can be held on it: its
// navigator and its filter button are disabled while the other window shows it, so the
// view neither moves to another record nor replaces the filter of the table it shares.
#pragma once

class IRecordViewLock {
public:
  // Disables (true) or enables again (false) the view's navigator and filter button.
  virtual void SetRecordLocked(bool locked) = 0;

protected:
  ~IRecordViewLock() = default;
};

// Holds a view locked for its lifetime and enables it again on every way out (also when
// showing the view raises). A null view is left alone.
class TRecordViewLockHold {
public:
  explicit TRecordViewLockHold(IRecordViewLock* view) : FView(view) {
    if (FView) FView->SetRecordLocked(true);
  }
  ~TRecordViewLockHold() {
    if (FView) FView->SetRecordLocked(false);
  }
  TRecordViewLockHold(const TRecordViewLockHold&) = delete;
  TRecordViewLockHold& operator=(const TRecordViewLockHold&) = delete;

private:
  IRecordViewLock* FView;
};
