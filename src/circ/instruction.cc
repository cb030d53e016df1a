/*
 * Builds named-register instructions and their text, debug and SipHash forms. bind splits the
 * arguments into quantum and classical lists by the gate's arity.
 */
#include "circ/instruction.h"

#include "util/failure.h"
#include "util/siphash.h"

namespace eqvora {

namespace {
// A 0xFF byte is written between the register text and the index.
void hash_argument(SipHasher13& h, const Argument& a) {
    h.write_text(a.regid);
    h.write_u8(0xFF);
    h.write_u32(a.index);
}

// The count comes first, so moving an argument from qargs to cargs changes the hash.
void hash_arguments(SipHasher13& h, const std::vector<Argument>& args) {
    h.write_u32(static_cast<std::uint32_t>(args.size()));
    for (const auto& a : args) hash_argument(h, a);
}

// Only quotes and backslashes are escaped. Other characters are copied as they are.
std::string debug_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string debug_list(const std::vector<Argument>& args) {
    std::string s = "[";
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) s += ", ";
        s += args[k].debug();
    }
    return s + "]";
}
}  // namespace

std::string Argument::display() const { return regid + "[" + std::to_string(index) + "]"; }

std::string Argument::debug() const {
    return "Argument { regid: " + debug_string(regid) + ", index: " + std::to_string(index) + " }";
}

std::uint64_t Argument::hash_value() const {
    SipHasher13 h;
    hash_argument(h, *this);
    return h.finish();
}

// With cx and [q[0], q[1], c[0]], qargs become q[0] and q[1], and cargs become c[0]. If there are
// fewer arguments than the arity, EQ_CHECK_INDEX fails.
Instruction Instruction::bind(Gate16 gate, std::vector<Argument> args) {
    const std::size_t arity = gate_nqargs(gate);
    if (args.size() < arity) EQ_CHECK_INDEX(arity - 1, args.size());
    Instruction out{gate, {}, {}};
    out.qargs.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(arity));
    out.cargs.assign(args.begin() + static_cast<std::ptrdiff_t>(arity), args.end());
    return out;
}

// Both lists are joined with ", " after a single space: "cx q[0], q[1];".
std::string Instruction::display() const {
    std::string s = gate_display(gate) + " ";
    bool first = true;
    for (const auto* list : {&qargs, &cargs}) {
        for (const auto& a : *list) {
            if (!first) s += ", ";
            first = false;
            s += a.display();
        }
    }
    return s + ";";
}

std::string Instruction::debug() const {
    return "Instruction { gate: " + gate_debug(gate) + ", qargs: " + debug_list(qargs) +
           ", cargs: " + debug_list(cargs) + " }";
}

std::uint64_t Instruction::hash_value() const {
    SipHasher13 h;
    h.write_u16(gate.id);
    hash_arguments(h, qargs);
    hash_arguments(h, cargs);
    return h.finish();
}

}  // namespace eqvora
