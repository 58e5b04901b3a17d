/*
 * Edits the records of the shared Favorites, one row of fields for each record. A row knows its
 * record by id: each edit takes the current list, changes that record and hands the whole list
 * back through setItems(). The itemsChanged signal then leads to refresh(), which brings the rows
 * up to date with display(). As this loop can come back to the very field being typed in,
 * display() changes a widget only where it differs from the record.
 */
#include "preferences/MusicLibrarySection.h"

#include "dashboard/Favorites.h"
#include "preferences/SymbolButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

using Source = FavoritePlaylist::Source;

// The host of the Spotify web player, as the dashboard's library takes its links.
const QString kWebPlayerHost = QStringLiteral("open.spotify.com");

// setText() moves the cursor to the end and drops the selection. A keystroke in the middle of a
// name comes back here through the library with the same text, and must leave the field alone.
void setTextKeepingCursor(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QString sourceLabel(Source s) {
    switch (s) {
    case Source::appleMusic: return QStringLiteral("Apple Music");
    case Source::spotify: return QStringLiteral("Spotify");
    case Source::link: return QStringLiteral("Link");
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace

// Keeps the record's id and not the record, so a later edit starts from what the library holds
// then.
MusicLibraryRow::MusicLibraryRow(const FavoritePlaylist& record, QWidget* parent) : QWidget(parent), m_id(record.id) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    m_source = new QComboBox(this);
    m_source->setFixedWidth(130);
    m_source->setAccessibleName(QStringLiteral("Source"));
    auto* remove = new SymbolButton(QStringLiteral("minus.circle"), QStringLiteral("Remove"), 22, this);
    top->addWidget(m_name, 1);
    top->addWidget(m_source);
    top->addWidget(remove);
    v->addLayout(top);
    m_link = new QLineEdit(this);
    m_link->setAccessibleName(QStringLiteral("Link"));
    v->addWidget(m_link);

    // textEdited is sent for the user's typing and not for setText(), so display() can fill the
    // fields without writing them back.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { write([&](auto& r) { r.name = t; }); });
    connect(m_link, &QLineEdit::textEdited, this, [this](const QString& t) { write([&](auto& r) { r.value = t; }); });
    // activated likewise comes only from the user's pick. The source is read from the item's data
    // because positions shift: index 0 is Spotify in the list of two, but Apple Music in the list
    // of three.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        const auto source = Source(m_source->itemData(index).toInt());
        write([&](auto& r) { r.source = source; });
    });
    connect(remove, &QAbstractButton::clicked, this, [this] {
        auto items = Favorites::shared().items();
        // Matched by id, so records with the same name or link stay; an id that is already gone
        // removes nothing.
        std::erase_if(items, [&](const FavoritePlaylist& r) { return r.id == m_id; });
        Favorites::shared().setItems(std::move(items));
    });
    display(record);
}

void MusicLibraryRow::display(const FavoritePlaylist& record) {
    setTextKeepingCursor(m_name, record.name);
    setTextKeepingCursor(m_link, record.value);
    m_link->setPlaceholderText(placeholder(record.source));
    // Apple Music is offered only to a record that has it, so that it can be moved off it.
    std::vector<Source> options{Source::spotify, Source::link};
    if (record.source == Source::appleMusic) options.insert(options.begin(), Source::appleMusic);
    // The choices are refilled only when they differ. A record moved from Apple Music to Spotify
    // leaves three items against two options, so the list is rebuilt without Apple Music; a move
    // from Spotify to Link keeps the items and changes just the index.
    bool same = m_source->count() == int(options.size());
    for (int i = 0; same && i < m_source->count(); ++i) same = m_source->itemData(i).toInt() == int(options[i]);
    if (!same) {
        // Clearing and filling move the current index, and those passing values shouldn't be
        // signalled.
        const QSignalBlocker quiet(m_source);
        m_source->clear();
        for (Source s : options) m_source->addItem(sourceLabel(s), int(s));
    }
    // Found by the stored number, as the index depends on whether Apple Music is listed; a source
    // that isn't listed gives -1, which selects nothing.
    m_source->setCurrentIndex(m_source->findData(int(record.source)));
}

QString MusicLibraryRow::placeholder(Source source) {
    switch (source) {
    case Source::appleMusic: return QStringLiteral("Not supported; use a Spotify or YouTube Music link");
    case Source::spotify: return QStringLiteral("spotify:playlist:\u2026 or ") + kWebPlayerHost + QStringLiteral(" link");
    case Source::link: return QStringLiteral("Any URL, e.g. a YouTube Music playlist");
    }
    return {};
}

// Works on a fresh copy of the list and lets `edit` change its one field, so the record's other
// fields keep their latest values.
void MusicLibraryRow::write(const std::function<void(FavoritePlaylist&)>& edit) {
    auto items = Favorites::shared().items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const FavoritePlaylist& r) { return r.id == m_id; });
    // The record may have been removed elsewhere while its row was still there; the edit is then
    // dropped and doesn't bring it back.
    if (it == items.end()) return;
    edit(*it);
    Favorites::shared().setItems(std::move(items));
}

MusicLibrarySection::MusicLibrarySection(QWidget* parent)
    : form::FormSection(QStringLiteral("Music library"), parent) {
    m_list = new form::RowStack;
    addRow(m_list);
    QBoxLayout* h = nullptr;
    QWidget* buttons = form::row(&h);
    m_add = new QPushButton(QStringLiteral("Add record"), buttons);
    m_add->setAutoDefault(false);
    m_add->setIcon(symbolIcon(QStringLiteral("plus"), *m_add));
    h->addWidget(m_add);
    h->addStretch(1);
    addRow(buttons);
    connect(m_add, &QPushButton::clicked, this, [] {
        // Only the source is set, the other fields keep their defaults. The new row comes with
        // itemsChanged, not from here.
        FavoritePlaylist record;
        record.source = Source::spotify;
        Favorites::shared().append(std::move(record));
    });
    setFooter({QStringLiteral(
        "Records in the island's music library (the stack button, top left). Spotify records play in the Spotify app; "
        "links (e.g. YouTube Music) just open. To add a playlist, copy its link in Spotify (Share \u203a Copy link) and "
        "paste it in the island's library, or drag it from Spotify onto the island.")});
    connect(&Favorites::shared(), &Favorites::itemsChanged, this, &MusicLibrarySection::refresh);
    // The signal covers later changes only, so the records already there are shown by this call.
    refresh();
}

std::vector<MusicLibraryRow*> MusicLibrarySection::recordRows() const {
    return form::rowsOf<MusicLibraryRow>(*m_list);
}

// Hands keepRows() one function that makes a row and one that updates a row it has. Rows must
// outlive a change of the list: a new row at every keystroke would take the focus from the field
// being typed in.
void MusicLibrarySection::refresh() {
    form::keepRows<MusicLibraryRow, FavoritePlaylist>(
        *m_list, m_rows, Favorites::shared().items(),
        [](const FavoritePlaylist& record, int) { return new MusicLibraryRow(record); },
        [](MusicLibraryRow& row, const FavoritePlaylist& record, int) { row.display(record); });
}

}  // namespace pellora
