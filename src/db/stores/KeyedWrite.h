// UPDATE and DELETE statements that change the rows of a key. A key that is empty or NULL
// names no row: "where k=''" changes every row that has no key (any cycle, any
// organisation), so such a statement is refused with a message and nothing runs. Every
// store's keyed UPDATE and DELETE goes through execByKey; a key bound as a number cannot be
// empty and needs no check.
#pragma once

#include "Query.h"

#include <QString>
#include <QVariant>

namespace htsys::stores {

// The key of the rows a statement changes when it has more than one part. The identifying
// part names the rows: any of its values missing refuses the statement. The further parts
// only narrow those rows to one and bind as they are, blank included: a blank part matches
// only the rows whose part is blank (a value of an element kept with a blank text).
struct RowKey
{
    db::Bindings identifying;
    db::Bindings further;
};

// True when the value names no row: NULL, or a text that is empty or only blanks (the
// servers compare a text padded with blanks equal to the empty one).
bool keyMissing(const QVariant &key);

// True when every key is present; otherwise shows the refusal (the key and the statement)
// and gives false.
bool keysPresent(const db::Bindings &keys, const QString &sql);

// Runs the UPDATE or DELETE through Idb::Exec with the key bound beside the other values,
// unless a value of its identifying part is missing: then the refusal (the key and the
// statement) is shown and nothing runs. 0 or -1.
int execByKey(db::Query &query, const QString &sql, const RowKey &key,
              const db::Bindings &values = {});
// The same for a key all of whose parts identify the rows.
int execByKey(db::Query &query, const QString &sql, const db::Bindings &keys,
              const db::Bindings &values = {});

} // namespace htsys::stores
