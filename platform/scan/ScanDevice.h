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

// The largest picture taken from a device, on either side: an A4 page at 600 dpi
// (4961 x 7016 pixels) and a little more.
inline constexpr int64_t ScanMaxSide = 7200;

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
  // device. Only the scanners attached to this computer are asked for unless network is
  // set: asking the network makes SANE's network drivers broadcast and wait for answers.
  bool StartDevice(bool network = false);
  // StartDevice on a worker thread: onListed gets its answer on receiver's thread (not at
  // all when receiver is gone by then). Busy until the answer is there; false, without
  // listing, while a scan or a listing runs.
  bool StartDeviceAsync(QObject* receiver, std::function<void(bool available)> onListed,
                        bool network = false);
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
  bool ListDevices(bool network);
  // Runs work on the worker thread (Busy taken by the caller, given back when it ends);
  // report gets its answer on receiver's thread, not at all when receiver is gone by then.
  template <typename T>
  void RunOnWorker(QObject* receiver, std::function<T()> work,
                   std::function<void(const T&)> report);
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
