// A directory listing scope that reads its directories anew (implemented with the listing
// scopes in OsFile.cpp; a header of its own so that the few units that need it do not make
// every includer of OsFile.h build again).
#pragma once

// The readings an enclosing TOsListingScope kept are dropped as it starts (they may predate
// another process's change) and as it ends (they would miss what this thread made
// meanwhile); inside it, look-ups read their directory once, as in any listing scope. For a
// look that must see the files as they are once a lock is taken, inside an operation that
// read the directory before.
class TOsFreshListingScope {
public:
  TOsFreshListingScope();
  ~TOsFreshListingScope();
  TOsFreshListingScope(const TOsFreshListingScope&) = delete;
  TOsFreshListingScope& operator=(const TOsFreshListingScope&) = delete;
};
