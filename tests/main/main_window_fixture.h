// What the tests that drive the program's own TfrmMain share: the window on a real database
// with a pseudo-terminal as COM1, control lookup by name, and stored calls and customers.
#pragma once

#include "clock.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"

#include <QtTest>

#include <memory>

class MainWindowFixture
{
protected:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<TfrmMain> m_window;

    // Once per test program: the folders and settings, COM1 on a pseudo-terminal, the
    // database, and a first opening of the window, whose start-up question (support records
    // in use?) is answered no, so later openings ask nothing.
    void prepareOnce()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        openWindow();
        m_window.reset();
    }

    void openWindow()
    {
        m_window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        QVERIFY(!m_window->startupAbandoned());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    template<typename W>
    W* child(const char* name)
    {
        W* widget = m_window->findChild<W*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    int storeCall(const QString& telNo, const QString& memo = QString())
    {
        TLog log;
        log.DT_FROM = Clock::now().addSecs(-60);
        log.TEL_NO = telNo;
        log.TEL_TYPE = QStringLiteral("着信");
        log.TEL_MEMO = memo;
        log.PORT_NO = 1;
        return m_dm->InsertLog(log);
    }

    void addCustomer(const QString& number, const QString& name)
    {
        TCust cust;
        cust.CUST_TEL = number;
        cust.CUST_NAME = name;
        m_dm->InsertCustData(cust);
        m_dm->InsertTels({number, number, name, QString()});
    }
};
