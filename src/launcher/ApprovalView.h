#pragma once

#include <QUrl>
#include <QWidget>

#include <vector>

class QLabel;

namespace pellora {

class Approvals;
class LineLimitedLabel;
class PlainButton;
class SymbolView;

// The card of the head request of the approvals queue: the task and the app concerned, the
// question, the message that would be sent, the technical detail, and "Don't allow" (Escape) and
// the allowing button (Return). Answering shows the next request at once.
class ApprovalView : public QWidget {
    Q_OBJECT
public:
    explicit ApprovalView(Approvals& approvals, QWidget* parent = nullptr);

    void setScale(double scale);

    // A text with the links a link detector finds in it (web addresses, "www." names, bare domain
    // names, e-mail addresses).
    struct Linked {
        struct Link {
            qsizetype start = 0;
            qsizetype length = 0;
            QUrl url;
        };
        QString text;
        std::vector<Link> links;
        // The text as rich text: everything escaped, the links as anchors.
        QString html() const;
    };
    static Linked linked(const QString& text);

    // For tests and the island's measuring.
    bool isEmptyCard() const;
    QLabel* contextLabel() const { return m_context; }
    QLabel* moreLabel() const { return m_more; }
    QWidget* appRow() const { return m_appRow; }
    QLabel* appNameLabel() const { return m_appName; }
    QLabel* recipientLabel() const { return m_recipient; }
    QLabel* appIcon() const { return m_appIcon; }
    QLabel* questionLabel() const { return m_question; }
    QWidget* messageBox() const { return m_messageBox; }
    LineLimitedLabel* messageLabel() const { return m_message; }
    QWidget* detailBox() const { return m_detailBox; }
    LineLimitedLabel* detailLabel() const { return m_detail; }
    PlainButton* declineButton() const { return m_decline; }
    PlainButton* allowButton() const { return m_allow; }

private:
    void refresh();
    void applyStyle();

    Approvals& m_approvals;
    double m_scale = 1;
    QWidget* m_body;
    SymbolView* m_shield;
    QLabel* m_context;
    QLabel* m_more;
    QWidget* m_appRow;
    QLabel* m_appIcon;
    QLabel* m_appName;
    QLabel* m_recipient;
    QLabel* m_question;
    QWidget* m_messageBox;
    LineLimitedLabel* m_message;
    QWidget* m_detailBox;
    LineLimitedLabel* m_detail;
    PlainButton* m_decline;
    PlainButton* m_allow;
};

}  // namespace pellora
