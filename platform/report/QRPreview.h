// The preview window of a report: its pages at zoom to fit (the default), zoom in and
// out, paging with "n / m", printing through the print dialog and saving as PDF.
#pragma once

#include "QRDocument.h"

#include <QDialog>

class QLabel;
class QScrollArea;
class QToolButton;

class TQRPreview : public QDialog {
public:
  TQRPreview(TQRDocument document, const QString& title, QWidget* parent = nullptr);

  int CurrentPage() const { return FPage; } // 0-based
  void SetPage(int page);
  void NextPage() { SetPage(FPage + 1); }
  void PriorPage() { SetPage(FPage - 1); }
  // Zoom to fit shows the whole page in the window; a zoom step leaves that mode.
  void ZoomToFit();
  void ZoomIn();
  void ZoomOut();
  bool FitsPage() const { return FFit; }
  double Zoom() const { return FZoom; } // 1 = the page's real size on a 96 dpi screen
  QString PageText() const;             // "n / m"
  const TQRDocument& Document() const { return FDocument; }
  // Asks for a file name and writes the PDF there.
  void SaveAsPdf();
  void PrintDocument();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void FitOnScreen();
  void Render();
  double FitZoom() const;

  TQRDocument FDocument;
  QString FTitle;
  int FPage = 0;
  double FZoom = 1;
  bool FFit = true;
  QScrollArea* FScroll;
  QLabel* FPageView;
  QLabel* FPageLabel;
  QToolButton* FPrior;
  QToolButton* FNext;
};
