// The Debian package made by CPack from this build tree: what it installs where, that each
// desktop entry starts an installed program, and the packages it declares it needs.
#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs a program with its error output merged into its normal output, optionally in a given
// folder. It waits up to 500 seconds and kills the program after that. *exitCode is -1 when the
// program did not end normally, as after the kill. Returns everything printed, read as UTF-8.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
            const QString& folder = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(500000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

// initTestCase builds the package once into a temporary folder and unpacks it. Every test then
// reads that .deb and its unpacked tree.
class TstPackage : public QObject
{
    Q_OBJECT

private:
    // The temporary folder holds the .deb, the unpacked "root" and "control".
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root; // the package's files unpacked

    // dpkg-deb -f prints one control field. Trimming drops the newline after it.
    QString field(const QString& name) { return run("dpkg-deb", {"-f", m_deb, name}).trimmed(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        int code = -1;
        // CPack runs with the build tree's config, writing into the temporary folder and working
        // there.
        const QString out =
            run(QStringLiteral(RINGMATE_CPACK),
                {"--config", RINGMATE_BINARY_DIR "/CPackConfig.cmake", "-B", m_dir.path()}, &code,
                m_dir.path());
        QVERIFY2(code == 0, qPrintable(out));
        // Exactly one ringmate_*.deb must come out, so that m_deb is unambiguous.
        const QStringList debs = QDir(m_dir.path()).entryList({"ringmate_*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_dir.filePath(debs.constFirst());
        m_root = m_dir.filePath("root");
        // Unpacks the file tree under m_root for the file and desktop checks.
        run("dpkg-deb", {"-x", m_deb, m_root}, &code);
        QCOMPARE(code, 0);
    }

    void files_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("linkTo"); // empty: a file
        QTest::addColumn<bool>("executable");
        // Each program is a real file under usr/lib/ringmate with a relative link in usr/bin. For
        // example, usr/bin/ringmate_main points to ../lib/ringmate/ringmate_main.
        for (const char* program : {"ringmate_main", "ringmate_netcfg", "ringmate_sim",
                                    "ringmate-isql", "ringmate-postal",
                                    "ringmate-admin-password"}) {
            const QString name = QLatin1String(program);
            QTest::newRow(program) << "usr/lib/ringmate/" + name << QString() << true;
            QTest::newRow(qPrintable("bin/" + name))
                << "usr/bin/" + name << "../lib/ringmate/" + name << true;
        }
        QTest::newRow("help") << "usr/lib/ringmate/help/index.html" << QString() << false;
        QTest::newRow("help picture")
            << "usr/lib/ringmate/help/main-window.png" << QString() << false;
        QTest::newRow("service") << "usr/lib/systemd/system/ringmate-server.service" << QString()
                                 << false;
        QTest::newRow("service runtime folder")
            << "usr/lib/tmpfiles.d/ringmate.conf" << QString() << false;
        for (const char* icon : {"ringmate", "ringmate-netcfg", "ringmate-sim"})
            QTest::newRow(icon) << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg")
                                       .arg(QLatin1String(icon))
                                << QString() << false;
    }

    // The file list as dpkg-deb prints it, and the unpacked files.
    void files()
    {
        QFETCH(QString, path);
        QFETCH(QString, linkTo);
        QFETCH(bool, executable);
        const QString list = run("dpkg-deb", {"-c", m_deb});
        // A line of the listing ends with " ./path" and a newline, or with " ./path -> target" for
        // a link.
        QVERIFY2(list.contains(" ./" + path + (linkTo.isEmpty() ? "\n" : " -> " + linkTo + "\n")),
                 qPrintable(path));
        const QFileInfo file(m_root + "/" + path);
        QVERIFY(file.exists());
        QCOMPARE(file.isSymLink(), !linkTo.isEmpty());
        if (!linkTo.isEmpty())
            QCOMPARE(QFile::symLinkTarget(file.filePath()),
                     QFileInfo(m_root + "/usr/bin/" + linkTo).absoluteFilePath());
        QCOMPARE(file.isExecutable(), executable);
    }

    void desktopEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("program");
        QTest::newRow("main") << "ringmate.desktop"
                              << "ringmate_main";
        QTest::newRow("network setup") << "ringmate-netcfg.desktop"
                                       << "ringmate_netcfg";
        QTest::newRow("demo call") << "ringmate-sim.desktop"
                                   << "ringmate_sim";
    }

    // Each entry starts its program through the link on the PATH and names an installed icon.
    void desktopEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, program);
        QSettings desktop(m_root + "/usr/share/applications/" + entry, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        QCOMPARE(desktop.value("Type").toString(), QStringLiteral("Application"));
        // Exec is a bare program name, found through the usr/bin link on the PATH.
        QCOMPARE(desktop.value("Exec").toString(), program);
        QVERIFY(QFileInfo(m_root + "/usr/bin/" + program).isExecutable());
        const QString icon = desktop.value("Icon").toString();
        QVERIFY(QFile::exists(m_root + "/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
        QVERIFY(!desktop.value("Name").toString().isEmpty());
    }

    // The service's user and folders are made at installation; the service itself is left
    // disabled for the administrator to enable (no link of it in the package, none made).
    void serviceInstalledDisabled()
    {
        const QString control = m_dir.filePath("control");
        int code = -1;
        run("dpkg-deb", {"-e", m_deb, control}, &code);
        QCOMPARE(code, 0);
        // Each of the three maintainer scripts must be present and executable.
        for (const char* script : {"postinst", "prerm", "postrm"})
            QVERIFY2(QFileInfo(control + "/" + script).isExecutable(), script);
        QFile postinst(control + "/postinst");
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray text = postinst.readAll();
        QVERIFY(text.contains("adduser --system"));
        QVERIFY(text.contains("adduser --quiet ringmate dialout"));
        // Matches systemctl or deb-systemd-helper, optionally followed by "--" options, and then
        // "enable". For example, "systemctl --now enable" would match.
        QVERIFY(!QString::fromUtf8(text).contains(
            QRegularExpression("(systemctl|deb-systemd-helper)( --\\S+)* enable")));
        // The package ships no enablement link under etc/systemd.
        QVERIFY(!QFileInfo::exists(m_root + "/etc/systemd"));
    }

    // What the programs load or start at run time is declared beside the libraries they link.
    void dependencies_data()
    {
        QTest::addColumn<QString>("package");
        for (const char* package : {"firebird3.0-server-core", "firebird3.0-utils", "libfbclient2",
                                    "mecab-ipadic-utf8", "espeak-ng-data", "qt6-translations-l10n",
                                    "adduser", "libqt6widgets6", "libqt6serialport6", "libsodium23",
                                    "libxlsxwriter4", "libmecab2", "libespeak-ng1", "libxcb1"})
            QTest::newRow(package) << QString::fromLatin1(package);
    }

    void dependencies()
    {
        QFETCH(QString, package);
        // Depends is split at ", ". An entry counts when it equals the package name or carries a
        // version, for example "libsodium23 (>= 1.0)".
        const QStringList depends = field("Depends").split(", ");
        bool found = false;
        for (const QString& d : depends)
            found = found || d == package || d.startsWith(package + " (");
        QVERIFY2(found, qPrintable(field("Depends")));
        // Checked in every row together with the dependency.
        QCOMPARE(field("Package"), QStringLiteral("ringmate"));
        QCOMPARE(field("Version"), QStringLiteral(RINGMATE_VERSION));
    }
};

RINGMATE_TEST_MAIN_CORE(TstPackage)
#include "tst_package.moc"
