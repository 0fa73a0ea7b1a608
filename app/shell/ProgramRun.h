// The program's run from its start to its end: the data directory, every instance in the
// creation order, the main window and the event loop until the program ends by itself.
// The shipped ormidal runs it as it is; a program that drives this one from inside (the
// scenario runner of the end-to-end tests, an executable of its own) watches the run
// through a TProgramObserver, so it plays against the very same start-up and exit.
#pragma once

#include <functional>
#include <memory>

class QWidget;

class TProgramObserver {
public:
  virtual ~TProgramObserver() = default;
  // Before any instance exists (the data directory is ready).
  virtual void Prepare() = 0;
  // Once the main window is shown, before the event loop runs.
  virtual void Start(QWidget& mainWindow) = 0;
  // After the event loop ended with result: the program's exit status.
  virtual int Finish(int result) = 0;
};

// Makes the observer once the application object exists; may throw std::exception, which
// ends the run with exit status 2 and the error's text on standard error.
using TProgramObserverFactory = std::function<std::unique_ptr<TProgramObserver>()>;

// Runs the program with the command line; returns its exit status (1 when the data
// directory cannot be chosen or prepared).
int RunProgram(int argc, char** argv, const TProgramObserverFactory& observe = {});
