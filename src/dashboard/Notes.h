#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <vector>

namespace pellora {

// One task of the dashboard's to-do list.
struct Note {
    QUuid id = QUuid::createUuid();
    QString text;
    bool done = false;

    bool operator==(const Note&) const = default;
};

// The dashboard's to-do list: the tasks, newest added first, kept in the defaults under "notes"
// (a JSON array of {"id", "text", "done"}) and saved on every change, and the text typed for the
// next task. Main thread only.
class Notes : public QObject {
    Q_OBJECT
public:
    // Loads the stored list; an unreadable one counts as empty and is overwritten by the next save.
    Notes();

    static Notes& shared();
    static void resetShared();

    const std::vector<Note>& items() const { return m_items; }
    // Every assignment is saved at once.
    void setItems(std::vector<Note> items);
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);

    // Open tasks, then done ones, each in stored order.
    std::vector<Note> sorted() const;
    // Turns the trimmed draft into a new open task at the front and empties the draft; a blank
    // draft changes nothing.
    void add();
    void toggle(const QUuid& id);
    // Replaces the text as typed (untrimmed); nothing when it is the same.
    void setText(const QUuid& id, const QString& text);
    // Saves even when no task has the id.
    void remove(const QUuid& id);
    void clearDone();

signals:
    void itemsChanged();
    void draftChanged();

private:
    void save() const;

    std::vector<Note> m_items;
    QString m_draft;
};

}  // namespace pellora
