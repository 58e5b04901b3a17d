#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pellora {

// "Pellora <version>" with what the update check last learned: a newer version to download, a
// check running, the last check's outcome.
class VersionRow : public QWidget {
    Q_OBJECT
public:
    explicit VersionRow(QWidget* parent = nullptr);

    static QString failedText();

private:
    void refresh();

    QLabel* m_status;
    QPushButton* m_download;
    QPushButton* m_check;
};

}  // namespace pellora
