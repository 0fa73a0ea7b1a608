// The engine's abstract table as far as the table files and the relation list need it:
// whether its storage is open. The relation with its full set of operations derives the
// rest from here.
#pragma once

class TQvlRelation {
public:
  virtual ~TQvlRelation() = default;
  // True while the relation's storage is open. Called by any session's thread that holds
  // a handle of the relation.
  virtual bool GetActive() = 0;
  bool Active() { return GetActive(); }
};
