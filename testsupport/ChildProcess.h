// The second process of a multi-process test: the test program itself run again with
// arguments that make it play the other user. It answers lines on its output and waits for
// lines on its input; a child still running when this object goes is killed.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

class TChildProcess {
public:
  explicit TChildProcess(const QStringList& arguments) {
    FProcess.setProgram(QCoreApplication::applicationFilePath());
    FProcess.setArguments(arguments);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start();
    FProcess.waitForStarted();
  }
  ~TChildProcess() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The child's next line, trimmed; empty when none comes within 30 s.
  QString ReadLine() {
    while (!FProcess.canReadLine())
      if (!FProcess.waitForReadyRead(30000)) return {};
    return QString::fromUtf8(FProcess.readLine()).trimmed();
  }
  // Sends line; the child's input stays open.
  void WriteLine(const QByteArray& line) {
    FProcess.write(line + "\n");
    FProcess.waitForBytesWritten(30000);
  }
  // Sends line and closes the child's input.
  void WriteLast(const QByteArray& line) {
    FProcess.write(line + "\n");
    FProcess.closeWriteChannel();
  }
  // Whether the child ended with 0.
  bool EndedWell() { return FProcess.waitForFinished() && FProcess.exitCode() == 0; }

private:
  QProcess FProcess;
};
