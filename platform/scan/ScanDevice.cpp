#include "ScanDevice.h"

#include <QMetaObject>
#include <QObject>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// SANE is one per process: the first device object starts it, the last one leaves it.
std::mutex SaneMutex;

// The most bytes a device may pad a row with beyond its samples.
constexpr int64_t MaxRowPadding = 4096;
int SaneUsers = 0;

QString StatusText(SANE_Status status) {
  return QString::fromUtf8(sane_strstatus(status));
}

int ChannelsOf(TScanFrameKind kind) {
  return kind == TScanFrameKind::Rgb ? 3 : 1;
}

// Sample i of a row at the frame's depth, as 8 bits. A one-bit gray sample of 1 is black;
// a one-bit colour sample of 1 is full intensity. Sixteen-bit samples come in the
// machine's byte order; their high byte is kept.
unsigned char Sample(const unsigned char* row, int64_t i, int depth, bool gray) {
  if (depth == 8) return row[i];
  if (depth == 16) {
    uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    return static_cast<unsigned char>(v >> 8);
  }
  const bool set = (row[i / 8] >> (7 - i % 8)) & 1;
  return (set != gray) ? 255 : 0;
}

// Sets the option named name to a value the device offers: the string text for a string
// option, else the number (an integer or a fixed-point value). Nothing when the device
// lacks the option, cannot set it now or does not offer the value.
void SetOffered(SANE_Handle handle, const char* name, const char* text, int number) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
    if (!d) return;
    if (!d->name || std::strcmp(d->name, name) != 0) continue;
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return;
    if (d->type == SANE_TYPE_STRING && text) {
      if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return;
      for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
        if (std::strcmp(*s, text) == 0) {
          std::vector<char> value(std::max<size_t>(d->size, std::strlen(text) + 1), 0);
          std::memcpy(value.data(), text, std::strlen(text));
          sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
          return;
        }
      return;
    }
    if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || text ||
        d->size != static_cast<SANE_Int>(sizeof(SANE_Word)))
      return;
    SANE_Word value = d->type == SANE_TYPE_FIXED ? SANE_FIX(number) : number;
    bool offered = false;
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
      const SANE_Range* r = d->constraint.range;
      offered =
          value >= r->min && value <= r->max && (r->quant == 0 || (value - r->min) % r->quant == 0);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
      for (SANE_Int k = 1; k <= d->constraint.word_list[0]; ++k)
        offered = offered || d->constraint.word_list[k] == value;
    }
    if (offered) sane_control_option(handle, i, SANE_ACTION_SET_VALUE, &value, nullptr);
    return;
  }
}

} // namespace

// ---- assembling the frames ----

bool TScanImageBuilder::Fail(int code, QString text) {
  FErrorCode = code;
  FError = std::move(text);
  FBytes.clear();
  FBytes.shrink_to_fit();
  return false;
}

bool TScanImageBuilder::BeginFrame(const TScanFrame& frame) {
  FFrame = frame;
  FBytes.clear();
  if (frame.Depth != 1 && frame.Depth != 8 && frame.Depth != 16)
    return Fail(
        SANE_STATUS_INVAL,
        QStringLiteral("A szkenner %1 bites mintákat küld, ez nem olvasható.").arg(frame.Depth));
  const int64_t width = frame.PixelsPerLine;
  const int64_t lines = frame.Lines;
  const int64_t rowBits = width * ChannelsOf(frame.Kind) * frame.Depth;
  if (width <= 0 || lines == 0 || lines < -1 || frame.BytesPerLine <= 0 ||
      static_cast<int64_t>(frame.BytesPerLine) * 8 < rowBits ||
      frame.BytesPerLine > (rowBits + 7) / 8 + MaxRowPadding)
    return Fail(SANE_STATUS_INVAL, QStringLiteral("A szkenner hibás képméretet adott meg."));
  if (width > ScanMaxSide || lines > ScanMaxSide)
    return Fail(SANE_STATUS_NO_MEM,
                QStringLiteral("A beolvasott kép túl nagy: %1 × %2 képpont (legfeljebb %3 × %3).")
                    .arg(width)
                    .arg(lines)
                    .arg(ScanMaxSide));
  if (!FImage.isNull() && (width != FImage.width() || (lines != -1 && lines != FImage.height())))
    return Fail(SANE_STATUS_INVAL, QStringLiteral("A szkenner színrészletei eltérő méretűek."));
  // The buffer grows with the bytes that actually arrive, up to what the frame declared.
  FByteLimit = static_cast<uint64_t>(frame.BytesPerLine) * (lines == -1 ? ScanMaxSide : lines);
  return true;
}

bool TScanImageBuilder::Append(const unsigned char* data, size_t size) {
  if (FBytes.size() + size > FByteLimit)
    return Fail(
        SANE_STATUS_NO_MEM,
        QStringLiteral("A szkenner több adatot küldött, mint amennyit a kép mérete enged."));
  FBytes.insert(FBytes.end(), data, data + size);
  return true;
}

bool TScanImageBuilder::EndFrame() {
  const int bpl = FFrame.BytesPerLine;
  const int64_t rows = static_cast<int64_t>(FBytes.size()) / bpl;
  if (rows == 0) return Fail(SANE_STATUS_IO_ERROR, QStringLiteral("A szkenner nem küldött képet."));
  const int width = FFrame.PixelsPerLine;
  if (FImage.isNull()) {
    FImage = QImage(width, static_cast<int>(rows), QImage::Format_RGB888);
    if (FImage.isNull())
      return Fail(SANE_STATUS_NO_MEM, QStringLiteral("Nincs elég memória a beolvasott képhez."));
    FImage.fill(Qt::black);
  }
  const bool gray = FFrame.Kind == TScanFrameKind::Gray;
  const int height = static_cast<int>(std::min<int64_t>(rows, FImage.height()));
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = FBytes.data() + static_cast<size_t>(y) * bpl;
    unsigned char* dst = FImage.scanLine(y);
    for (int x = 0; x < width; ++x) {
      unsigned char* px = dst + 3 * x;
      switch (FFrame.Kind) {
      case TScanFrameKind::Gray:
        px[0] = px[1] = px[2] = Sample(src, x, FFrame.Depth, gray);
        break;
      case TScanFrameKind::Rgb:
        for (int c = 0; c < 3; ++c)
          px[c] = Sample(src, 3 * int64_t(x) + c, FFrame.Depth, false);
        break;
      case TScanFrameKind::Red:
        px[0] = Sample(src, x, FFrame.Depth, false);
        break;
      case TScanFrameKind::Green:
        px[1] = Sample(src, x, FFrame.Depth, false);
        break;
      case TScanFrameKind::Blue:
        px[2] = Sample(src, x, FFrame.Depth, false);
        break;
      }
    }
  }
  FBytes.clear();
  FBytes.shrink_to_fit();
  return true;
}

// ---- the device ----

TScanDevice::TScanDevice() = default;

TScanDevice::~TScanDevice() {
  Cancel();
  Join();
  if (FStarted) {
    std::lock_guard lock(SaneMutex);
    if (--SaneUsers == 0) sane_exit();
  }
}

template <typename T>
void TScanDevice::RunOnWorker(QObject* receiver, std::function<T()> work,
                              std::function<void(const T&)> report) {
  QPointer<QObject> target(receiver);
  FWorker = std::thread([this, target, work = std::move(work), report = std::move(report)] {
    T answer = work();
    FBusy = false;
    if (target)
      QMetaObject::invokeMethod(
          target.data(), [target, report, answer] { report(answer); }, Qt::QueuedConnection);
  });
}

bool TScanDevice::StartDevice(bool network) {
  if (FBusy.exchange(true)) return false;
  Join();
  const bool available = ListDevices(network);
  FBusy = false;
  return available;
}

bool TScanDevice::StartDeviceAsync(QObject* receiver, std::function<void(bool)> onListed,
                                   bool network) {
  if (FBusy.exchange(true)) return false;
  Join();
  RunOnWorker<bool>(
      receiver, [this, network] { return ListDevices(network); }, std::move(onListed));
  return true;
}

bool TScanDevice::ListDevices(bool network) {
  FSources.clear();
  FDeviceNames.clear();
  if (!FStarted) {
    std::lock_guard lock(SaneMutex);
    if (SaneUsers == 0) {
      SANE_Int version = 0;
      if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    }
    ++SaneUsers;
    FStarted = true;
  }
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, network ? SANE_FALSE : SANE_TRUE) != SANE_STATUS_GOOD || !devices)
    return false;
  for (const SANE_Device** d = devices; *d; ++d) {
    FDeviceNames.emplace_back((*d)->name ? (*d)->name : "");
    FSources.push_back(QString::fromUtf8((*d)->vendor ? (*d)->vendor : "") + u' ' +
                       QString::fromUtf8((*d)->model ? (*d)->model : ""));
  }
  return !FSources.empty();
}

TScanResult TScanDevice::Acquire(int index) {
  if (FBusy.exchange(true))
    return {QImage(), SANE_STATUS_DEVICE_BUSY, StatusText(SANE_STATUS_DEVICE_BUSY), false};
  Join();
  FCancel = false;
  TScanResult result = Scan(index);
  FBusy = false;
  return result;
}

bool TScanDevice::AcquireAsync(int index, QObject* receiver,
                               std::function<void(const TScanResult&)> onPostScan) {
  if (FBusy.exchange(true)) return false;
  Join();
  FCancel = false;
  RunOnWorker<TScanResult>(
      receiver, [this, index] { return Scan(index); }, std::move(onPostScan));
  return true;
}

void TScanDevice::Cancel() {
  FCancel = true;
  std::lock_guard lock(FHandleMutex);
  if (FHandle) sane_cancel(static_cast<SANE_Handle>(FHandle));
}

void TScanDevice::Join() {
  if (FWorker.joinable()) FWorker.join();
}

TScanResult TScanDevice::Scan(int index) {
  TScanResult result;
  auto fail = [&result](SANE_Status status) {
    result.Code = status;
    result.Text = StatusText(status);
    return result;
  };
  auto cancelled = [&result] {
    result = TScanResult{};
    result.Cancelled = true;
    return result;
  };
  if (!FStarted || index < 0 || index >= static_cast<int>(FDeviceNames.size()))
    return fail(SANE_STATUS_INVAL);
  if (FCancel) return cancelled();
  SANE_Handle handle = nullptr;
  SANE_Status status = sane_open(FDeviceNames[index].c_str(), &handle);
  if (status != SANE_STATUS_GOOD) return fail(status);
  {
    std::lock_guard lock(FHandleMutex);
    FHandle = handle;
  }
  // When the last frame was started; none yet.
  std::chrono::steady_clock::time_point started{};
  // Closes the device however the scan ends. A backend may end its reading thread by
  // cancelling it at whatever instruction it is on: one cancelled while it starts or ends
  // (taking or giving back memory, binding its first calls) takes a lock of the process
  // with it, and the next allocation or library load hangs. A scan that ends soon after
  // its start therefore lets the reader settle (started, or done with a short picture)
  // before it is cancelled.
  auto close = [this, handle, &started] {
    constexpr auto Settle = std::chrono::milliseconds(250);
    const auto since = std::chrono::steady_clock::now() - started;
    if (started != std::chrono::steady_clock::time_point{} && since < Settle)
      std::this_thread::sleep_for(Settle - since);
    std::lock_guard lock(FHandleMutex);
    sane_cancel(handle);
    sane_close(handle);
    FHandle = nullptr;
  };
  SetOffered(handle, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR, 0);
  SetOffered(handle, SANE_NAME_BIT_DEPTH, nullptr, 8);
  SetOffered(handle, SANE_NAME_SCAN_RESOLUTION, nullptr, 150);

  TScanImageBuilder builder;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    if (FCancel) {
      close();
      return cancelled();
    }
    status = sane_start(handle);
    started = std::chrono::steady_clock::now();
    SANE_Parameters p{};
    if (status == SANE_STATUS_GOOD) status = sane_get_parameters(handle, &p);
    if (status == SANE_STATUS_CANCELLED || (status != SANE_STATUS_GOOD && FCancel)) {
      close();
      return cancelled();
    }
    if (status != SANE_STATUS_GOOD) {
      close();
      return fail(status);
    }
    TScanFrame frame;
    switch (p.format) {
    case SANE_FRAME_GRAY:
      frame.Kind = TScanFrameKind::Gray;
      break;
    case SANE_FRAME_RGB:
      frame.Kind = TScanFrameKind::Rgb;
      break;
    case SANE_FRAME_RED:
      frame.Kind = TScanFrameKind::Red;
      break;
    case SANE_FRAME_GREEN:
      frame.Kind = TScanFrameKind::Green;
      break;
    case SANE_FRAME_BLUE:
      frame.Kind = TScanFrameKind::Blue;
      break;
    default:
      close();
      return fail(SANE_STATUS_UNSUPPORTED);
    }
    frame.BytesPerLine = p.bytes_per_line;
    frame.PixelsPerLine = p.pixels_per_line;
    frame.Lines = p.lines;
    frame.Depth = p.depth;
    frame.LastFrame = p.last_frame;
    bool ok = builder.BeginFrame(frame);
    while (ok) {
      SANE_Int got = 0;
      status = sane_read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
      if (status == SANE_STATUS_EOF) break;
      if (status == SANE_STATUS_CANCELLED || FCancel) {
        close();
        return cancelled();
      }
      if (status != SANE_STATUS_GOOD) {
        close();
        return fail(status);
      }
      ok = builder.Append(buffer.data(), static_cast<size_t>(got));
    }
    // A cancel may end the reading with an end of file rather than its own status: a short
    // picture then is the cancel's, not the device's failure.
    if (FCancel) {
      close();
      return cancelled();
    }
    if (!ok || !builder.EndFrame()) {
      close();
      result.Code = builder.ErrorCode();
      result.Text = builder.Error();
      return result;
    }
    if (frame.LastFrame) break;
  }
  close();
  result.Image = builder.Image();
  return result;
}
