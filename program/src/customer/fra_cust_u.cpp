#include "fra_cust_u.h"

#include "dm_cmn_u.h"

#include <QVBoxLayout>

TfraCust::TfraCust(QWidget* sheet, TCustHost* host, TdmCmn* dm, const QString& number)
    : QWidget(sheet)
    , m_host(host)
    , m_dm(dm)
    , m_openingNumber(number)
{
    setObjectName(QStringLiteral("fraCust"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    LoadCust(number);
}

int TfraCust::CustNo() const
{
    return m_custNo;
}

QString TfraCust::CustKey() const
{
    return m_key;
}

QString TfraCust::OpeningNumber() const
{
    return m_openingNumber;
}

TfraCust::TCustMode TfraCust::Mode() const
{
    return m_mode;
}

QString TfraCust::Caption() const
{
    return m_caption;
}

void TfraCust::LoadCust(const QString& number)
{
    m_custNo = -1;
    m_key.clear();
    if (number.isEmpty()) {
        SetMode(TCustMode::Edit, QString());
        return;
    }
    TTels tels;
    m_key = m_dm->GetTels(number, tels) ? tels.CUST_TEL_NON : number;
    TCust cust;
    if (m_dm->GetCustData(m_key, cust)) {
        m_custNo = cust.CUST_NO;
        SetMode(TCustMode::Browse, m_key);
    } else {
        SetMode(TCustMode::Edit, m_key);
    }
}

void TfraCust::SetMode(TCustMode mode, const QString& number)
{
    m_mode = mode;
    const QString shown =
        number.isEmpty() ? QStringLiteral(" 新 規") : QString(number).remove(u'-');
    m_caption = (shown + QString(15, u' ')).left(15) +
                (mode == TCustMode::Browse ? QStringLiteral("B") : QStringLiteral("E"));
    Q_EMIT captionChanged(m_caption);
}

void TfraCust::MakeTelsGrid() {}

void TfraCust::MakeMainGrid() {}

void TfraCust::MakeAcceptGrid() {}
