#include "outfile/outfile_message.h"

#include "control/run_state.h"
#include "frontend/message_record.h"
#include "helpers/helpers.h"
#include "iddb/id_store.h"
#include "idforms/maus_ids.h"
#include "idforms/reference_cleaning.h"
#include "outfile/deletion_commands.h"
#include "outfile/outfile_driver.h"
#include "sidelists/group_names.h"

namespace kw {

namespace {

// A result of FindInternetId without its angle brackets.
Str255 WithoutBrackets(std::string_view bracketed) {
    // Under two characters there is nothing between the brackets, so the result is empty.
    if (bracketed.size() < 2) return Str255();
    return Str255(bracketed.substr(1, bracketed.size() - 2));
}

// With /M9+: a Maus-ID whose pair the store knows becomes that pair's
// Internet ID.
void ReplaceByStoredInternetId(Str255& kv) {
    Str255 found = FindInternetId(kv);
    // An unknown Maus-ID leaves kv as it is.
    if (!found.empty()) kv = WithoutBrackets(found);
}

// A message without group and without A value: a private mail.
void ConvertPrivateMail(MessageRecord& m) {
    if (options.maus9 && options.externalMausIds) {
        ExpandMausIdRef(m.id);
        MausIdToInternetId(m.id, m.eValue);
    } else {
        NormalizeToMausId(m.id);
    }
    if (options.deletePms) NoteForDeletion();
}

void ConvertGroupNames(MessageRecord& m) {
    for (TextNode* node = m.groups.get(); node != nullptr; node = node->next.get())
        SetText(*node, GroupNameBack(node->text));
    if (!m.chain.group.empty()) m.chain.group = GroupNameBack(m.chain.group);
}

// The own pair of the message, and the numbering of a repeated Internet ID
// as parts of one message.
MidFlags RecordOwnPair(MessageRecord& m) {
    // The flags come from the plain mid, before any part suffix is added.
    MidFlags flags = TestMid(m.mid, m.id);
    if (!flags.knownMid) {
        AddPair(m.id, m.mid);
        return flags;
    }
    // The store already pairs this mid with this message, so nothing is added.
    if (flags.ownMid) return flags;

    bool sameAsPrevious = previousMid == m.origMid;
    bool inPreviousGroup = HasGroup(m) && FirstGroup(m) == previousGroup.view();
    // A second message with mid "long@host" gets rid "long@host" and mid "long@host" plus
    // PartSuffix(2). A third gets rid with suffix 2 and mid with suffix 3.
    if (sameAsPrevious && (!options.partsPerGroup || inPreviousGroup)) {
        ++partCounter;
        if (partCounter == 2) {
            m.rid = m.mid;
        } else if (partCounter > 2) {
            m.rid = Concat(m.mid, PartSuffix(partCounter - 1));
        }
        m.mid = Concat(m.mid, PartSuffix(partCounter));
        if (inPreviousGroup) m.continuation = true;
    }
    // With partsPerGroup off, a part in another group is still numbered but keeps no reference.
    if (sameAsPrevious && HasGroup(m) && !inPreviousGroup && !options.partsPerGroup) m.rid.Clear();
    AddPair(m.id, m.mid);
    return flags;
}

void ConvertGroupMessage(MessageRecord& m) {
    const bool maus9 = options.maus9;
    const bool external = options.externalMausIds;

    if (options.convertGroups) ConvertGroupNames(m);

    if (maus9 && options.upperCaseIds) {
        UpperCaseId(options.upperCaseAfterAt, m.mid);
        UpperCaseId(options.upperCaseAfterAt, m.rid);
    }

    if (options.cleanFidoIds) {
        StripHexPercentPart(m.mid);
        StripHexPercentPart(m.rid);
    }

    MidFlags flags;
    if (!m.mid.empty()) flags = RecordOwnPair(m);

    // A message whose mid is paired with another message has a stored Maus-ID in its kv replaced
    // by that pair's Internet ID.
    if (maus9 && flags.knownMid && !flags.ownMid && !m.kv.empty()) ReplaceByStoredInternetId(m.kv);

    if (external && IsFidoGatedMessage(m.mid, m.rid)) ResolveFidoCrcRef(m.rid);

    // The Internet reference as comment chain.
    if (!m.rid.empty() && m.kv.empty()) {
        if (!maus9) {
            if (m.ridInMausNet) {
                m.kv = m.rid;
                InternetIdToMausId(m.kv);
            } else {
                Str255 key = FindMausKey(m.rid);
                // FindMausKey answers "#A123@XY" for a stored pair; the "#" is dropped.
                if (!key.empty()) m.kv = key.view().substr(1);
            }
        } else if (m.ridInMausNet) {
            if (external) {
                m.kv = m.rid;
            } else {
                InternetIdToMausId(m.rid);
            }
        }
    }

    if (maus9 && m.rid.empty() && IsMausId(m.kv)) ReplaceByStoredInternetId(m.kv);

    // Normalisation.
    if (maus9 && external) {
        if (!m.mid.empty() && Contains(m.mid, "@")) {
            m.id = m.mid;
        } else {
            ExpandMausIdRef(m.id);
            MausIdToInternetId(m.id, m.eValue);
        }
        if (!m.kv.empty()) ExpandMausIdRef(m.kv);
    } else {
        NormalizeToMausId(m.id);
        NormalizeToMausId(m.mid);
        if (!m.kv.empty()) NormalizeToMausId(m.kv);
        if (!m.rid.empty()) NormalizeToMausId(m.rid);
    }

    if (maus9) {
        if (!m.mid.empty() && Contains(m.mid, "@")) m.id = m.mid;
        if (!m.rid.empty() && !m.chain.present) {
            // A reference containing "@" becomes the - line, unless a kv already exists and the
            // mid carries a part suffix.
            if (Contains(m.rid, "@") && (m.kv.empty() || !Contains(m.mid, "[KETTWERK]"))) m.kv = m.rid;
        }
        if (!m.rid.empty() && m.chain.present) m.kv = m.rid;
    }

    if (options.filterRe) StripReplyPrefixes(m.wValue);

    // Counted only when the conversion created the chain, not when the message brought its own -
    // line.
    if (!m.kv.empty() && m.origKv.empty()) ++outfileCounters.chainsCreated;
    // With maus9, an unchained reference is not counted.
    if (!maus9 && !m.rid.empty() && m.kv.empty()) ++outfileCounters.chainsNotCreated;

    // The "I" and "R" lines leave as they came.
    m.mid = m.origMid;
    m.rid = m.origRid;
}

}  // namespace

MidFlags TestMid(std::string_view mid, std::string_view id) {
    MidFlags flags;
    if (mid.empty()) return flags;
    Str255 key = FindMausKey(mid);
    flags.knownMid = !key.empty();
    flags.ownMid = flags.knownMid && key.view() == Concat("#", id).view();
    return flags;
}

Str255 PartSuffix(int n) { return Concat(" (", DecimalText(n), " [KETTWERK])"); }

void ConvertOutfileMessage() {
    MessageRecord& m = message;
    if (!HasGroup(m) && m.aValue.empty()) {
        ConvertPrivateMail(m);
    } else {
        ConvertGroupMessage(m);
    }
}

}  // namespace kw
