// Errors recorded on a thread that works for a session without being its thread (the
// catalog's unlock thread flushing a table's deferred write, a waiting session releasing
// another's deferred lock): while a quiet scope lives on that thread, TQvlServices keeps
// none of them as the session's last error, which the session's own thread reads and
// writes meanwhile. The failure reaches the session another way (the table's write error,
// reported by its next write).
#pragma once

class TQvlQuietErrors {
public:
  TQvlQuietErrors();
  ~TQvlQuietErrors();
  TQvlQuietErrors(const TQvlQuietErrors&) = delete;
  TQvlQuietErrors& operator=(const TQvlQuietErrors&) = delete;

  // Whether a quiet scope lives on the calling thread.
  static bool Active();
};
