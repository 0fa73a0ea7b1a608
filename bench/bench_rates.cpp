// A day's rate fetch: the 35 requests of TRateFetch, one after the other over TLS, to the
// local fake rate service (no delay), timed from the start to the 35th answer read. The
// budget: under 2 s a fetch. ORMIDAL_BENCH_ROUNDS=N (default 10) sets the runs; the
// median is printed.
#include "BenchSupport.h"

#include "FakeRateService.h"
#include "RateAnswer.h"
#include "RateService.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const char* rounds = std::getenv("ORMIDAL_BENCH_ROUNDS");
  const int runs = rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 10;
  TFakeRateService service;
  for (std::string_view code : RateCurrencies)
    service.SetRate("2015.08.10", QString::fromLatin1(code.data(), 3), "310,98");
  TRateServiceSettings settings{service.Endpoint(), DefaultRateNamespace, {}};
  settings.Options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();

  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    QEventLoop loop;
    int rates = 0;
    QString failure;
    TRateFetch fetch(
        settings, [&](int, const QString& rate, const QString&) { rates += !rate.isEmpty(); },
        [&](const QString& text) {
          failure = text;
          loop.quit();
        });
    const auto start = std::chrono::steady_clock::now();
    fetch.Start(QDate(2015, 8, 10));
    loop.exec();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!failure.isEmpty() || rates != RateCurrencyCount) {
      std::fprintf(stderr, "bench_rates: %d rates, %s\n", rates, failure.toStdString().c_str());
      return 1;
    }
  }
  std::printf("%-40s %10s %10s\n", "35-currency fetch, median of runs (ms)", "Ormidal", "budget");
  std::printf("%-40s %10.1f %10s\n", "TRateFetch over TLS, local service", Median(seconds) * 1e3,
              "2000 ms");
  return 0;
}
