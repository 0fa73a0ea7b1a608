// The language's file objects (class File / Datei) and the file-system procedures of the
// class IO: text and binary files read and written in one of four character forms, and
// files and directories created, tested and erased.
//
// Every path a program names lies below a base directory that the host configures: the
// path is relative, holds no ".." and no drive, and is walked one name at a time without
// following any symbolic link, so nothing outside the base directory is reached. Without
// a base directory (conditions, calculations, expressions stored in tables, and hosts that
// configure none) every file operation is refused with engine error 187.
//
// Character forms: Oem (code page 850, read and written through the engine's 850/1252
// table), Ansi (the process ANSI code page, remembered when the file is opened so that a
// file is read in the code page it was written in), Unicode and Binary (UTF-16LE).
#pragma once

#include "QplBase.h"
#include "hvUtils.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class ThvMemoryStream;

enum TQplFileKind : uint8_t { tfkOem, tfkAnsi, tfkUnicode, tfkBinary, tfkAuto };

class TQplFileObject : public TQplObject {
public:
  TQplFileObject(const TQplClass* fileClass, std::FILE* stream, TQplFileKind kind,
                 std::string name);
  // A file not closed is flushed and closed here.
  ~TQplFileObject() override;

  // ---- class-level routines; baseDirectory: none refuses (187) ----
  // Creates the file (or empties an existing one) for writing.
  static std::unique_ptr<TQplFileObject> CreateFile(const TQplClass* fileClass,
                                                    const std::string* baseDirectory,
                                                    const std::string& filePath,
                                                    TQplFileKind kind);
  // Mode: 0 read, 1 write, 2 read and write. A file that cannot be opened: engine error 1.
  static std::unique_ptr<TQplFileObject> OpenFile(const TQplClass* fileClass,
                                                  const std::string* baseDirectory,
                                                  const std::string& filePath, int32_t mode,
                                                  TQplFileKind kind);
  // The directory with every missing parent.
  static void CreateDirectory(const std::string* baseDirectory, const std::string& dirPath);
  static bool DirectoryExists(const std::string* baseDirectory, const std::string& dirPath);
  static bool FileExists(const std::string* baseDirectory, const std::string& filePath);
  // False when nothing was deleted.
  static bool EraseFile(const std::string* baseDirectory, const std::string& filePath);
  // With recursively, the content first; links inside are removed, never followed.
  static bool EraseDirectory(const std::string* baseDirectory, const std::string& dirPath,
                             bool recursively);

  // ---- in-memory files (QplMemoryFile.cpp) ----
  // The process keeps named in-memory files, names compared without case; it starts with
  // the one empty file "RamText". No library procedure reaches them.
  // The memory stream registered under that name, or none.
  static std::shared_ptr<ThvMemoryStream> FindMemoryFile(const std::string& fileName);
  // A file object over the memory file of that name, reading and writing at the stream's
  // own position (shared by every object over it). A name not registered: engine error 1.
  // The object keeps the stream alive, also past EraseAllMemoryFiles.
  static std::unique_ptr<TQplFileObject> OpenMemoryFile(const TQplClass* fileClass,
                                                        const std::string& fileName,
                                                        TQplFileKind kind);
  // Forgets every memory file (objects open over one keep theirs) and the list itself.
  static void EraseAllMemoryFiles();

  // ---- instance operations ----
  void Close();
  bool IsOpen() const { return FStream != nullptr; }
  TQplFileKind Kind() const { return FKind; }
  bool IsEndOfFile();
  // One character; engine error 2 at the end of the data or for kind Auto.
  char16_t ReadChar();
  // Up to CR LF, LF or the end; the terminator is not part of it.
  std::u16string ReadLine();
  void WriteString(std::u16string_view text);
  void WriteLine(std::u16string_view line);

private:
  std::FILE* Stream();
  std::FILE* FStream;
  TQplFileKind FKind;
  uint16_t FCodePage; // the ANSI code page the file is read and written in
  std::string FName;
};
