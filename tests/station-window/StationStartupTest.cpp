// quorvex-station as a station PC starts it: the version, and a job started at once on
// simulated units, recording each of them, until a service manager's stop (SIGTERM), a
// closed terminal (SIGHUP) or Ctrl-C in it (SIGINT) ends it, with exit 0 and every unit's record
// whole.
#include <signal.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "EndSignals.h"
#include "OffscreenEnvironment.h"
#include "QuorvexVersion.h"

namespace {

QList<QByteArray> Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().split('\n');
}

// The records written so far (each line is written whole, at once).
QList<QJsonObject> Records(const QString& path) {
  QList<QJsonObject> records;
  for (const QByteArray& line : Lines(path)) {
    if (!line.isEmpty()) records << QJsonDocument::fromJson(line).object();
  }
  return records;
}

// A job of one sector of the simulator's sample in `dir`, with `more` after it; its path.
QString WriteJob(const QTemporaryDir& dir, const QByteArray& more = {}) {
  if (QProcess::execute(QStringLiteral(QUORVEX_SIM),
                        {QStringLiteral("--write-sample"), dir.filePath("boot.fls")}) != 0) {
    return {};
  }
  QFile job(dir.filePath(QStringLiteral("job.toml")));
  if (!job.open(QIODevice::WriteOnly)) return {};
  job.write("[[sector]]\nnumber = 3\nfile = \"boot.fls\"\n" + more);
  return job.fileName();
}

}  // namespace

class StationStartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The signals the tests send reach the program whatever started the test run.
  void initTestCase() { quorvex::test::EndSignalsAtDefault(); }
  void version();
  void badArguments_data();
  void badArguments();
  void startedAtBootUntilStopped_data();
  void startedAtBootUntilStopped();
  void signalsIgnoredAtStartStayIgnored();
};

void StationStartupTest::version() {
  QTemporaryDir dir;
  QProcess process;
  process.setProcessEnvironment(quorvex::test::OffscreenEnvironment(dir));
  process.start(QStringLiteral(QUORVEX_STATION), {QStringLiteral("--version")});
  QVERIFY(process.waitForFinished(30'000));
  QCOMPARE(process.exitCode(), 0);
  QCOMPARE(process.readAllStandardOutput(),
           QByteArray("quorvex-station ") + quorvex::kVersion + '\n');
}

void StationStartupTest::badArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QByteArray>("says");
  QTest::newRow("an unknown option") << QStringList{QStringLiteral("--strat")}
                                     << QByteArray("quorvex-station: Unknown option 'strat'.");
  QTest::newRow("a value missing") << QStringList{QStringLiteral("--log-file")}
                                   << QByteArray("quorvex-station: Missing value after");
  QTest::newRow("two jobs") << QStringList{QStringLiteral("a.toml"), QStringLiteral("b.toml")}
                            << QByteArray("Usage: ");
}

// A typing error in a station PC's start-up line ends the program with exit 2 and says what
// was wrong, before any window opens.
void StationStartupTest::badArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QByteArray, says);
  QTemporaryDir dir;
  QProcess process;
  process.setProcessEnvironment(quorvex::test::OffscreenEnvironment(dir));
  process.start(QStringLiteral(QUORVEX_STATION), arguments);
  QVERIFY(process.waitForFinished(30'000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 2);
  const QByteArray said = process.readAllStandardOutput() + process.readAllStandardError();
  QVERIFY2(said.contains(says), said.constData());
}

void StationStartupTest::startedAtBootUntilStopped_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGHUP") << SIGHUP;
  QTest::newRow("SIGINT") << SIGINT;
}

void StationStartupTest::startedAtBootUntilStopped() {
  QFETCH(int, signal);
  QTemporaryDir dir;
  // The job names the line's hook: simulated units must never reach it.
  const QString hookRan = dir.filePath(QStringLiteral("hook-ran"));
  const QString job = WriteJob(
      dir, "\n[station]\non-result = [\"/usr/bin/touch\", \"" + hookRan.toUtf8() + "\"]\n");
  QVERIFY(!job.isEmpty());
  const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));

  QProcess process;
  process.setProcessEnvironment(quorvex::test::OffscreenEnvironment(dir));
  process.start(QStringLiteral(QUORVEX_STATION),
                {QStringLiteral("--simulate"), QStringLiteral("--start"),
                 QStringLiteral("--log-file"), audit, job});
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
  QVERIFY2(!QFile::exists(hookRan), "the job's hook ran for a simulated unit");
}

// Started with SIGHUP and SIGINT ignored, as nohup and a script's `cmd &` start it: a closed
// terminal and Ctrl-C meant for others pass it by, and the station goes on programming units
// until SIGTERM.
void StationStartupTest::signalsIgnoredAtStartStayIgnored() {
  QTemporaryDir dir;
  const QString job = WriteJob(dir, "\n[station]\nslots = [\"ttyS7\"]\n");  // one slot
  QVERIFY(!job.isEmpty());
  const QString audit = dir.filePath(QStringLiteral("audit.jsonl"));
  QProcess process;
  process.setProcessEnvironment(quorvex::test::OffscreenEnvironment(dir));
  process.start(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("trap '' HUP INT; exec \"$@\""), QStringLiteral("sh"),
       QStringLiteral(QUORVEX_STATION), QStringLiteral("--simulate"), QStringLiteral("--start"),
       QStringLiteral("--log-file"), audit, job});
  QVERIFY(process.waitForStarted(10'000));
  QTRY_VERIFY_WITH_TIMEOUT(!Records(audit).isEmpty(), 120'000);

  const auto signalled = Records(audit).size();
  for (const int signal : {SIGHUP, SIGINT}) {
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
  }
  // The unit on the slot then, and one put on it after: both passed, none stopped.
  QTRY_VERIFY_WITH_TIMEOUT(Records(audit).size() >= signalled + 2, 120'000);
  for (const QJsonObject& record : Records(audit)) {
    QCOMPARE(record.value(QStringLiteral("exit")).toInt(-1), 0);
  }

  QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
  QVERIFY(process.waitForFinished(60'000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(StationStartupTest)
#include "StationStartupTest.moc"
