#include "platform/linux/QtAppChooser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora::platform::linux_backend {

namespace {

constexpr int kFileRole = Qt::UserRole;

// A tile with the app's initial, where neither the entry's icon nor the theme's generic one exists.
QIcon initialIcon(const QString& name) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 126, 138));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    QFont font = p.font();
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}

QIcon entryIcon(const DesktopEntry& entry) {
    QIcon icon;
    if (QDir::isAbsolutePath(entry.icon)) icon = QIcon(entry.icon);
    else if (!entry.icon.isEmpty()) icon = QIcon::fromTheme(entry.icon);
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon.isNull() ? initialIcon(entry.name) : icon;
}

}  // namespace

std::vector<DesktopEntry> QtAppChooser::installedApplications() {
    std::vector<DesktopEntry> apps = desktopEntries();
    std::erase_if(apps, [](const DesktopEntry& e) { return e.noDisplay || e.name.isEmpty(); });
    // Letter case doesn't order names ("calibre" before "XTerm"), also under the C locale.
    std::stable_sort(apps.begin(), apps.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        const int folded = QString::localeAwareCompare(a.name.toCaseFolded(), b.name.toCaseFolded());
        return folded != 0 ? folded < 0 : QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return apps;
}

QtAppChooser::QtAppChooser(std::vector<DesktopEntry> apps, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_add(nullptr) {
    setWindowTitle(QStringLiteral("Choose Apps"));
    resize(420, 480);
    auto* column = new QVBoxLayout(this);
    auto* message = new QLabel(QStringLiteral("Choose the apps to add to the wheel."), this);
    column->addWidget(message);

    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(32, 32));
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Applications"));
    for (const DesktopEntry& app : apps) {
        // Names come from other packages' files: shown as plain text by the list.
        auto* item = new QListWidgetItem(entryIcon(app), app.name, m_list);
        item->setData(kFileRole, app.file);
        item->setToolTip(app.id);
    }
    column->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_add->setDefault(true);
    m_add->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_add->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    column->addWidget(buttons);
}

QStringList QtAppChooser::chosen() const {
    QStringList files;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected()) files << m_list->item(i)->data(kFileRole).toString();
    return files;
}

}  // namespace pellora::platform::linux_backend
