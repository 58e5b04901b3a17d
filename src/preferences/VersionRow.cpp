#include "preferences/VersionRow.h"

#include "core/Updates.h"
#include "platform/Platform.h"
#include "preferences/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace pellora {

VersionRow::VersionRow(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    QBoxLayout* inner = nullptr;
    QWidget* row = form::row(&inner, this);
    h->addWidget(row);
    inner->addWidget(form::label(QStringLiteral("Pellora ") + Updates::installed(), row));
    inner->addStretch(1);
    m_status = form::label(QString(), row);
    m_download = new QPushButton(QStringLiteral("Download"), row);
    m_check = new QPushButton(QStringLiteral("Check for updates"), row);
    for (QPushButton* b : {m_download, m_check}) b->setAutoDefault(false);
    inner->addWidget(m_status);
    inner->addWidget(m_download);
    inner->addWidget(m_check);

    auto& updates = Updates::shared();
    connect(m_download, &QPushButton::clicked, this, [this] {
        const auto& workspace = platform::services().workspace;
        if (!workspace) return;
        // The opener may take a moment; a failure shows in the status when it is known.
        workspace->openInDefaultBrowserLater(Updates::downloadURL(), [row = QPointer<VersionRow>(this)](
                                                                          const std::optional<QString>& reason) {
            if (row && reason) row->m_status->setText(*reason);
        });
    });
    connect(m_check, &QPushButton::clicked, this, [] { Updates::shared().check(); });
    connect(&updates, &Updates::changed, this, &VersionRow::refresh);
    refresh();
}

QString VersionRow::failedText() { return QStringLiteral("Couldn't check for updates"); }

void VersionRow::refresh() {
    const auto& updates = Updates::shared();
    const auto& latest = updates.latest();
    const bool newer = latest && Updates::isNewer(*latest, Updates::installed());
    m_download->setVisible(newer);
    m_check->setVisible(!newer);
    if (newer) {
        m_status->setText(QStringLiteral("Version ") + *latest + QStringLiteral(" is available"));
        form::setTint(m_status, form::Tint::orange);
        return;
    }
    form::setTint(m_status, form::Tint::secondary);
    if (updates.checking()) m_status->setText(QStringLiteral("Checking\u2026"));
    else if (!updates.checkedOnce()) m_status->clear();
    // A check that learned nothing says so rather than that all is well.
    else if (updates.lastCheckFailed()) m_status->setText(failedText());
    else m_status->setText(QStringLiteral("You're up to date"));
    m_check->setEnabled(!updates.checking());
}

}  // namespace pellora
