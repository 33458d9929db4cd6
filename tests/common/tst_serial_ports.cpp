/*
 * Tests SerialPorts with settings in the COM_PORTS section of the settings file. Two PtyDevice
 * pseudo-terminals have slave paths that take the place of adapter devices. Ini and expected text
 * use %1 and %2, replaced by those paths through withDevices before writing and comparing.
 * devicePath maps a COM number to a device. presentPorts merges the mapping with a list of
 * reported devices, or with the devices found on this computer when it is given none. stablePath
 * and rememberPort store a by-id link in place of a device name.
 */
#include "folders.h"
#include "ini_file.h"
#include "pty_device.h"
#include "serial_ports.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// COM numbers and devices: the default mapping, COM_PORTS, and the list of present ports
// with two pseudo-terminals standing in for caller-ID adapters.
class TestSerialPorts : public QObject
{
    Q_OBJECT

private:
    // The pseudo-terminals stay open for the whole test, so their slave paths exist as devices.
    PtyDevice m_adapters[2];
    QString m_devices[2];

    static void writeComPorts(const QString& lines)
    {
        // Removed first so each row starts from exactly its own lines; the section header is added
        // here, so rows give only key lines.
        QFile::remove(Folders::settingsFile());
        QFile f(Folders::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[COM_PORTS]\r\n" + lines).toUtf8());
    }

    QString withDevices(QString text) const
    {
        return text.replace("%1", m_devices[0]).replace("%2", m_devices[1]);
    }

    static QStringList listed(const QList<SerialPorts::PresentPort>& ports)
    {
        QStringList out;
        for (const SerialPorts::PresentPort& p : ports)
            out << p.name() + "=" + p.device;
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(m_adapters[i].isOpen());
            m_devices[i] = m_adapters[i].slavePath();
        }
    }

    void devicePath_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("comNo");
        QTest::addColumn<QString>("device");
        // Unmapped numbers fall back to /dev/ttyS with one less: COM1 gives ttyS0, COM12 gives
        // ttyS11.
        QTest::newRow("COM1 unmapped") << "" << 1 << "/dev/ttyS0";
        QTest::newRow("COM12 unmapped") << "COM3=%1\r\n" << 12 << "/dev/ttyS11";
        QTest::newRow("mapped") << "COM3=%1\r\n" << 3 << "%1";
        QTest::newRow("mapped in lower case") << "com4 = %2\r\n" << 4 << "%2";
        // An empty value counts as unmapped, so COM2 falls back to /dev/ttyS1.
        QTest::newRow("empty value is unmapped") << "COM2=\r\n" << 2 << "/dev/ttyS1";
    }

    void devicePath()
    {
        QFETCH(QString, ini);
        QFETCH(int, comNo);
        QFETCH(QString, device);
        writeComPorts(withDevices(ini));
        QCOMPARE(SerialPorts::devicePath(comNo), withDevices(device));
    }

    void presentPorts_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QStringList>("present");
        QTest::newRow("two pseudo-terminals mapped")
            << "COM3=%1\r\nCOM7=%2\r\n"
            << QStringList{} << QStringList{"COM3=%1", "COM7=%2"};
        QTest::newRow("missing device left out") << "COM3=%1\r\nCOM4=/dev/ttyUSB9-gone\r\n"
                                                 << QStringList{} << QStringList{"COM3=%1"};
        // A reported /dev/ttySn takes number n+1, and the result comes out sorted by number
        // whatever the reported order.
        QTest::newRow("serial devices under their own number")
            << "" << QStringList{"/dev/ttyS2", "/dev/ttyS0"}
            << QStringList{"COM1=/dev/ttyS0", "COM3=/dev/ttyS2"};
        // /dev/ttyUSB0 has no number of its own, so it takes the lowest one still free after COM1
        // and COM2, which is COM3.
        QTest::newRow("unnamed device under lowest free number")
            << "COM1=%1\r\n"
            << QStringList{"/dev/ttyS1", "/dev/ttyUSB0"}
            << QStringList{"COM1=%1", "COM2=/dev/ttyS1", "COM3=/dev/ttyUSB0"};
        // A reported device already named by a key is listed only once, under that key.
        QTest::newRow("device named by a key not repeated")
            << "COM5=%1\r\n"
            << QStringList{"%1"} << QStringList{"COM5=%1"};
        // ttyS0 would be COM1, which is already mapped, so it moves to the next free number, COM2.
        QTest::newRow("serial device whose number is taken")
            << "COM1=%1\r\n"
            << QStringList{"/dev/ttyS0"} << QStringList{"COM1=%1", "COM2=/dev/ttyS0"};
        // COM0 and COM101 lie outside the accepted range and COMX has no number, so nothing is
        // listed.
        QTest::newRow("keys out of range ignored") << "COM0=%1\r\nCOM101=%2\r\nCOMX=%1\r\n"
                                                   << QStringList{} << QStringList{};
        QTest::newRow("lower-case key") << "com2=%2\r\n" << QStringList{} << QStringList{"COM2=%2"};
    }

    void presentPorts()
    {
        QFETCH(QString, ini);
        QFETCH(QStringList, reported);
        QFETCH(QStringList, present);
        writeComPorts(withDevices(ini));
        for (QString& r : reported)
            r = withDevices(r);
        for (QString& p : present)
            p = withDevices(p);
        QCOMPARE(listed(SerialPorts::presentPorts(reported)), present);
    }

    void presentPortsOfThisComputer()
    {
        writeComPorts(withDevices("COM3=%1\r\nCOM7=%2\r\n"));
        const QStringList ports = listed(SerialPorts::presentPorts());
        // This computer may have other ports, so only the two mapped ones are checked, along with
        // ordering by the number after "COM".
        QVERIFY(ports.contains(withDevices("COM3=%1")));
        QVERIFY(ports.contains(withDevices("COM7=%2")));
        QVERIFY(
            std::is_sorted(ports.cbegin(), ports.cend(), [](const QString& a, const QString& b) {
                return a.mid(3).toInt() < b.mid(3).toInt();
            }));
    }

    void chosenPortKeepsItsStableName()
    {
        // A by-id folder under the test root stands in for a folder of stable names; the link made
        // in it points at the first pseudo-terminal.
        const QString byId = TestEnv::root() + "/by-id";
        QDir().mkpath(byId);
        const QString link = byId + "/usb-Caller_ID_Adapter-if00-port0";
        QVERIFY(m_adapters[0].makeLink(link));
        writeComPorts("; adapters\r\n");

        // The first device gets the link that points at it; the second has none there, so its own
        // path comes back.
        QCOMPARE(SerialPorts::stablePath(m_devices[0], byId), link);
        QCOMPARE(SerialPorts::stablePath(m_devices[1], byId), m_devices[1]);
        // COM4 is stored as the stable link, while COM5 has none and is stored as its device path.
        SerialPorts::rememberPort(4, m_devices[0], byId);
        SerialPorts::rememberPort(5, m_devices[1], byId);
        QCOMPARE(IniRead("COM_PORTS", "COM4"), link);
        QCOMPARE(SerialPorts::devicePath(5), m_devices[1]);
        // The first pseudo-terminal is reported by its device name, yet it is listed once, under
        // COM4 with its link.
        QCOMPARE(listed(SerialPorts::presentPorts({m_devices[0]})),
                 QStringList({"COM4=" + link, "COM5=" + m_devices[1]}));
    }
};

RINGMATE_TEST_MAIN_CORE(TestSerialPorts)
#include "tst_serial_ports.moc"
