// The run-time library's exception classes that the engine builds on: a general
// exception holding its message, and the stream, file and I/O errors.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }

private:
  std::string FMessage;
};

// Ends an operation without a message to the user.
class EAbort : public Exception {
public:
  using Exception::Exception;
};

class EInOutError : public Exception {
public:
  explicit EInOutError(std::string message, int errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// Integer overflow and invalid arguments of the run-time library's routines.
class EIntOverflow : public Exception {
public:
  using Exception::Exception;
};

class EArgumentException : public Exception {
public:
  using Exception::Exception;
};

// An object used as a class it is not ("Invalid class typecast").
class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};

class EListError : public Exception {
public:
  using Exception::Exception;
};

class EOutOfMemory : public Exception {
public:
  using Exception::Exception;
};

class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
