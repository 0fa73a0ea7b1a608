// Stand-ins for the shared file-system routines until the file-system unit lands.
#include "hvFileSystem.h"

std::string ThvFileSystem::GetBaseDirectory() {
  return "/";
}
bool ThvFileSystem::ForcePath(const std::string&) {
  return true;
}
std::string ThvFileSystem::GetErrorMessage(int32_t code) {
  return "Error " + std::to_string(code);
}
bool ThvFileSystem::FileExists(const std::string& fileName) {
  ThvFindFileRec rec;
  bool found = FindFirstFile(fileName, 0, rec) == 0 && (rec.Attr & faDirectory) == 0;
  FindFileClose(rec);
  return found;
}
