// The message of the exception a piece of a test raises, or "(no error)".
#pragma once

#include "SysExceptions.h"

#include <string>

template <class F> std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}
