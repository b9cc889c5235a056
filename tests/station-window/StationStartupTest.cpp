// quorvex-station as a station PC starts it: the version, and a job started at once on
// simulated units, recording each of them, until a service manager's stop (SIGTERM) or a
// closed terminal (SIGHUP) ends it, with exit 0 and every unit's record whole.
#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "QuorvexVersion.h"

namespace {

QProcessEnvironment Offscreen(const QTemporaryDir& dir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  return environment;
}

QList<QByteArray> Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().split('\n');
}

}  // namespace

class StationStartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void version();
  void startedAtBootUntilStopped_data();
  void startedAtBootUntilStopped();
};

void StationStartupTest::version() {
  QTemporaryDir dir;
  QProcess process;
  process.setProcessEnvironment(Offscreen(dir));
  process.start(QStringLiteral(QUORVEX_STATION), {QStringLiteral("--version")});
  QVERIFY(process.waitForFinished(30'000));
  QCOMPARE(process.exitCode(), 0);
  QCOMPARE(process.readAllStandardOutput(),
           QByteArray("quorvex-station ") + quorvex::kVersion + '\n');
}

void StationStartupTest::startedAtBootUntilStopped_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGHUP") << SIGHUP;
}

void StationStartupTest::startedAtBootUntilStopped() {
  QFETCH(int, signal);
  QTemporaryDir dir;
  QCOMPARE(QProcess::execute(QStringLiteral(QUORVEX_SIM),
                             {QStringLiteral("--write-sample"), dir.filePath("boot.fls")}),
           0);
  QFile job(dir.filePath(QStringLiteral("job.toml")));
  QVERIFY(job.open(QIODevice::WriteOnly));
  job.write("[[sector]]\nnumber = 3\nfile = \"boot.fls\"\n");
  job.close();
  const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));

  QProcess process;
  process.setProcessEnvironment(Offscreen(dir));
  process.start(QStringLiteral(QUORVEX_STATION),
                {QStringLiteral("--simulate"), QStringLiteral("--start"),
                 QStringLiteral("--log-file"), audit, job.fileName()});
  QVERIFY(process.waitForStarted(10'000));
  // The simulated slots' first unit comes within a few seconds and is programmed at the
  // line's own pace.
  QTRY_VERIFY_WITH_TIMEOUT(Lines(audit).size() >= 2, 120'000);

  QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
  QVERIFY(process.waitForFinished(60'000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
  // The offscreen platform has notes of its own; the program has nothing to complain of.
  const QByteArray said = process.readAllStandardError();
  QVERIFY2(!said.contains("quorvex-station:"), said.constData());

  // Every unit, the one cut short too, left one whole record.
  int passed = 0;
  for (const QByteArray& line : Lines(audit)) {
    if (line.isEmpty()) continue;
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    QVERIFY2(record.value(QStringLiteral("command")) == QStringLiteral("station"),
             line.constData());
    const int exit = record.value(QStringLiteral("exit")).toInt(-1);
    QVERIFY2(exit == 0 || exit == 3, line.constData());
    if (exit == 0) ++passed;
  }
  QVERIFY(passed >= 1);
}

QTEST_MAIN(StationStartupTest)
#include "StationStartupTest.moc"
