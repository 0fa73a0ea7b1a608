// Scanning through SANE. `TScanDevice` lists the scanners that the system's SANE drivers
// find (one product name per device: vendor and model), scans one picture from a chosen
// device into a QImage and can cancel a running scan from any thread. `TScanImageBuilder`
// assembles the frames a device delivers (gray, RGB, or one frame per colour) into the
// picture; it trusts nothing of what the device declares and checks every size before it
// allocates.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

// The outcome of one scan: a picture, or a code and a text saying why there is none. The
// code is SANE's status (0 when the picture arrived); a cancelled scan has Cancelled set.
struct TScanResult {
  QImage Image;
  int Code = 0;
  QString Text;
  bool Cancelled = false;
  bool Ok() const { return Code == 0 && !Cancelled && !Image.isNull(); }
};

// The largest picture taken from a device, on either side.
inline constexpr int64_t ScanMaxSide = 20000;

enum class TScanFrameKind { Gray, Rgb, Red, Green, Blue };

// One frame as the device describes it; Lines is -1 when the device does not know the
// height in advance.
struct TScanFrame {
  TScanFrameKind Kind = TScanFrameKind::Gray;
  int BytesPerLine = 0;
  int PixelsPerLine = 0;
  int Lines = 0;
  int Depth = 8; // bits per sample: 1, 8 or 16
  bool LastFrame = true;
};

class TScanImageBuilder {
public:
  // Starts a frame; false (with Error set) when its description is unusable or too large.
  bool BeginFrame(const TScanFrame& frame);
  // Bytes of the current frame; false when the frame grows beyond its declared or allowed
  // size.
  bool Append(const unsigned char* data, size_t size);
  // Converts the frame's whole rows into the picture; false on a frame that does not fit the
  // picture of the earlier frames or brings no row.
  bool EndFrame();
  const QImage& Image() const { return FImage; }
  int ErrorCode() const { return FErrorCode; }
  const QString& Error() const { return FError; }

private:
  bool Fail(int code, QString text);
  TScanFrame FFrame;
  std::vector<unsigned char> FBytes;
  uint64_t FByteLimit = 0;
  QImage FImage;
  int FErrorCode = 0;
  QString FError;
};

class TScanDevice {
public:
  TScanDevice();
  ~TScanDevice(); // cancels and waits for a running scan, then leaves SANE
  TScanDevice(const TScanDevice&) = delete;
  TScanDevice& operator=(const TScanDevice&) = delete;

  // Starts SANE (once) and reads the device list; false when SANE cannot start or finds no
  // device.
  bool StartDevice();
  const std::vector<QString>& Sources() const { return FSources; }

  // Scans one picture from Sources()[index] on the calling thread: colour where offered,
  // 150 dpi where offered, 8 bits per sample where offered, else the device's defaults.
  TScanResult Acquire(int index);
  // Scans on a worker thread and calls onPostScan with the result on receiver's thread (not
  // at all when receiver is gone by then). One scan at a time: false while one runs.
  bool AcquireAsync(int index, QObject* receiver,
                    std::function<void(const TScanResult&)> onPostScan);
  bool Busy() const { return FBusy; }
  // Ends the running scan as soon as the device lets it; the result is a cancelled one.
  // A scan started with AcquireAsync after this call is not affected.
  void Cancel();

private:
  TScanResult Scan(int index);
  void Join();
  bool FStarted = false;
  std::vector<QString> FSources;
  std::vector<std::string> FDeviceNames;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FBusy{false};
  std::mutex FHandleMutex;
  void* FHandle = nullptr; // the open device while a scan runs
  std::thread FWorker;
};
