// qvljob DBDIR JOBFILE OUT.pdf: compiles one report job (a ".job" file) against the
// tables of a database directory and prints it into a PDF; with --preview (in place of
// OUT.pdf) it shows the pages in the preview window instead.
//
// A job's own part runs first, then its prologue; the page footer ends every page and
// the page header starts every page after the first. The data, group and epilogue bands
// are compiled but not run by a print run. Exits 0 when the job printed, 1 otherwise
// (the error on standard error). The library's English and German names both count.
// Every table of the database is open for reading while the job compiles and runs, each
// on its first record: a job names a column as "Table.Column", or by its name alone.
#include "QRPreview.h"
#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplJobPrinter.h"
#include "QplSystem.h"
#include "QvlAccessorScope.h"
#include "QvlAccessorSet.h"
#include "QvlCatalog.h"
#include "ToolDatabase.h"
#include "UiApplication.h"

#include <QApplication>
#include <QFont>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "usage: qvljob DBDIR JOBFILE OUT.pdf\n"
    "       qvljob DBDIR JOBFILE --preview\n"
    "Compiles the report job against the tables of DBDIR and prints it to OUT.pdf (or shows\n"
    "it in the preview window). The job's own part and its prologue print, framed by the\n"
    "page header and footer; data, group and epilogue bands are compiled but not run.\n"
    "The job reads the first record of every table (Table.Column, or a column's name).\n";

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << Usage;
    return 2;
  }
  const std::string dir = argv[1];
  const std::string jobFile = argv[2];
  const std::string out = argv[3];
  const bool preview = out == "--preview";
  if (!preview && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFontSubstitutions();

  std::string source;
  if (!ReadFile(jobFile, source)) {
    std::cerr << "qvljob: cannot read " << jobFile << "\n";
    return 1;
  }
  if (!std::filesystem::is_directory(dir)) {
    std::cerr << "qvljob: no database directory " << dir << "\n";
    return 1;
  }
  TToolDatabase database(dir);
  TQvlCatalog& catalog = *database.Catalog;
  std::string error;
  if (!database.Open(error)) {
    std::cerr << "qvljob: cannot open " << dir << ": " << error << "\n";
    return 1;
  }
  try {
    std::vector<std::string> tables;
    catalog.GetTableNames(tables);
    TQvlRltnIdxSet available;
    ClearRltnIdxSet(available);
    for (const std::string& table : tables) {
      const TQvlRltnIdx rltnIdx = catalog.TryOpenTable(table, "", 0, false, false);
      if (rltnIdx < 1) {
        std::cerr << "qvljob: cannot open table " << table << ": "
                  << database.Services->LastErrorMsg() << "\n";
        return 1;
      }
      IncludeRltnIdx(available, rltnIdx);
    }
    TQvlAccessorSet accessors(&catalog, true);
    accessors.Populate(0, "qvljob");
    TQvlAccessorScope scope(&catalog, &accessors);
    TQplDbEnvironment environment(&QplSystemLibrary(), &catalog);
    environment.SetAvailableRltnIdxs(available);
    // Jobs name the library in English or German (".PO", "Seite").
    environment.SetLanguages(QplBothLanguages);
    TQplCompiler compiler(&environment);
    TQplContext context(&QplSystemLibrary(), &accessors);
    context.SetColumnScope(&scope);
    TQPlProgram program;
    const std::string unitName = std::filesystem::path(jobFile).stem().string();
    TQplUnitList units{{unitName + ".job", "", "", source}};
    compiler.Compile(units, "", &environment, &program);
    TQplInterpreter interpreter;
    TQplJobPrinter printer;
    printer.Attach(interpreter);
    interpreter.PrintJob(unitName, &program, &context);
    TQRDocument document = printer.TakeDocument();
    const QString title = QString::fromStdString(unitName);
    if (preview) {
      TQRPreview window(std::move(document), title);
      window.exec();
      return 0;
    }
    if (!document.SaveToPdf(QString::fromStdString(out), title)) {
      std::cerr << "qvljob: cannot write " << out << "\n";
      return 1;
    }
  } catch (const EQvlCompilerError& e) {
    std::cerr << "qvljob: " << e.ErrorUnitName << " line " << e.ErrorLineNo << ": " << e.what()
              << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "qvljob: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
