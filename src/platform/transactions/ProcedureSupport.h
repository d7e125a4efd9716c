// What the transaction procedures share, read from the transaction table: the request input
// under the transaction's node and the areas set before sending.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

// {node: content} for a transaction with an input node; the content itself for one without.
nlohmann::ordered_json inputUnderNode(const QString &infNo, const nlohmann::ordered_json &content);

// Sets the insured person's area and AreaMode as the transaction's area rule wants them
// before its request is sent (the sign-in clears the insured area, 1812 asks for the
// cross-region area, ...). The envelope's own receiver rule needs nothing here.
void applyAreaRule(const QString &infNo);

} // namespace htsys
