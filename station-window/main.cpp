// quorvex-station: the station window of a production line.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AuditLog.h"
#ifndef _WIN32
#include "CloseOnSignal.h"
#endif
#include "Operator.h"
#include "OperatorDialogs.h"
#include "QuorvexVersion.h"
#include "RegistryAccessor.h"
#include "SimulatedSlots.h"
#include "StationWindow.h"
#include "Translations.h"
#ifdef QUORVEX_HAVE_SIMULATOR
#include "SimulatedSlotSource.h"
#include "StationScreenshots.h"
#endif

namespace {

const char* const kDescription =
    "The station window: every slot of a job programs each unit put on it, and shows the\n"
    "verdict until the unit is taken away. With --simulate every slot (4 when the job names\n"
    "none) gets simulated units coming and going, so the station can be tried without hardware.";

struct Arguments {
  QString job;  // empty: none
  QString logFile;
  bool start = false;
  bool simulate = false;
  QString screenshots;  // empty: none
};

Arguments ReadArguments(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption logFile(
      QStringLiteral("log-file"),
      QStringLiteral("Append the audit record of every unit to PATH, one JSON line each."),
      QStringLiteral("PATH"));
  const QCommandLineOption start(QStringLiteral("start"),
                                 QStringLiteral("Start the station on the job at once."));
  const QCommandLineOption simulate(
      QStringLiteral("simulate"),
      QStringLiteral("Give every slot simulated units coming and going instead of its port."));
  parser.addOption(logFile);
  parser.addOption(start);
  parser.addOption(simulate);
  QCommandLineOption screenshots(
      QStringLiteral("screenshots"),
      QStringLiteral("With --simulate: save the pictures of the station window in FOLDER, then "
                     "quit."),
      QStringLiteral("FOLDER"));
  screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(screenshots);
  parser.addPositionalArgument(QStringLiteral("JOB.toml"), QStringLiteral("The job to open."));
  // Bad arguments end with exit 2, as the command line's do (Qt's own parser would say 1).
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "quorvex-station: %s\nTry 'quorvex-station --help'.\n",
                 qUtf8Printable(parser.errorText()));
    std::exit(2);
  }
  parser.process(application);  // --help, --version
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) parser.showHelp(2);
  return {positional.value(0), parser.value(logFile), parser.isSet(start), parser.isSet(simulate),
          parser.value(screenshots)};
}

bool AsksForHelpOrVersion(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
        argument == "-v" || argument == "--version") {
      return true;
    }
  }
  return false;
}

void SetIdentity() {
  QCoreApplication::setApplicationName(QStringLiteral("quorvex-station"));
  QCoreApplication::setApplicationVersion(QLatin1String(quorvex::kVersion));
}

#ifdef QUORVEX_HAVE_SIMULATOR
// Every slot of the job, or four when it names none, on simulated units paced as on a line.
quorvex::SlotSource SimulatedSlots() {
  return quorvex::SimulatedSlotSource([](const quorvex::station::Job& job) {
    const std::size_t count =
        job.slots.empty() ? quorvex::station::kSimulatedSlots : job.slots.size();
    std::vector<quorvex::sim::Options> instruments(count);
    for (std::size_t i = 0; i < count; ++i) {
      instruments[i].pace = true;
      instruments[i].comeAndGo =
          quorvex::sim::ComeAndGo{quorvex::station::SimulatedUnitPresent(job.sectors.size()),
                                  quorvex::station::SimulatedSlotEmpty(i)};
    }
    return instruments;
  });
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
#ifndef _WIN32
  // The job's hooks are waited for, to know how they ended and to end what they left behind:
  // with SIGCHLD ignored, as a parent that never waits may pass it on, the system would reap
  // them first and their end could not be read.
  std::signal(SIGCHLD, SIG_DFL);
  // A file size limit (ulimit -f) must fail the record that crosses it, which is then taken
  // back whole, not end the program with half a line written.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication core(argc, argv);
    SetIdentity();
    ReadArguments(core);  // prints the help or the version and ends the program
    return 0;
  }
  QApplication app(argc, argv);
  SetIdentity();
  const Arguments arguments = ReadArguments(app);
  if (!quorvex::InstallQtTranslations(quorvex::QtTranslationFolders())) {
    std::fputs(
        "quorvex-station: Qt's Russian translations (qtbase_ru.qm) were not found beside the "
        "program or in Qt's translations folder; the file dialog and the message boxes' buttons "
        "will be in English\n",
        stderr);
  }

  quorvex::QtOperatorDialogs dialogs;
  quorvex::StationWindow::Setup setup;
  setup.dialogs = &dialogs;
  if (!arguments.logFile.isEmpty()) {
    std::string error;
    auto file = quorvex::OpenAppendFile(arguments.logFile.toStdString(), &error);
    if (!file) {
      dialogs.MessageBox(QStringLiteral("Журнал %1 не открывается для записи:\n%2")
                             .arg(arguments.logFile, QString::fromUtf8(error)),
                         QStringLiteral("Quorvex — станция"), quorvex::kMbIconError);
      return 2;
    }
    setup.audit = std::make_shared<quorvex::AuditLog>(std::move(file));
    setup.auditPath = arguments.logFile.toStdString();
  }
  if (arguments.simulate) {
#ifdef QUORVEX_HAVE_SIMULATOR
    setup.slots = SimulatedSlots();
    setup.slotsFromSettings = false;
    setup.options.simulated = true;
    // Settings of this session alone: no simulated unit reaches the line's audit file or hook,
    // and the line's stored settings stay as they are.
    setup.registry = quorvex::MakeSessionRegistryAccessor();
#else
    dialogs.MessageBox(QStringLiteral("В этой сборке нет имитатора прибора."),
                       QStringLiteral("Quorvex — станция"), quorvex::kMbIconError);
    return 2;
#endif
  }
#ifdef QUORVEX_HAVE_SIMULATOR
  // The README's picture: slots whose simulated units show the four states at once.
  const bool screenshots = arguments.simulate && !arguments.screenshots.isEmpty();
  if (screenshots) setup.slots = quorvex::ScreenshotSlots();
#endif

  quorvex::StationWindow window(std::move(setup));
#ifndef _WIN32
  // A service manager's stop or a closed terminal closes the window: a running station stops.
  const quorvex::CloseOnSignal closeOnSignal(window);
#endif
  window.show();
  if (!arguments.job.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, &arguments] {
      if (window.OpenJob(arguments.job) && arguments.start) window.StartStation();
    });
  }
#ifdef QUORVEX_HAVE_SIMULATOR
  if (screenshots) {
    QTimer::singleShot(200, &window, [&window, folder = arguments.screenshots] {
      if (!quorvex::TakeStationScreenshots(window, folder)) QCoreApplication::exit(1);
    });
  }
#endif
  return QApplication::exec();
}
