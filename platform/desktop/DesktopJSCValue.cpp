/*
 * Turns a JavaScript value from WebKit's engine into the app's own Value tree. valueFromJSCValue
 * makes a new Converter for each call, whose prepare runs one script over the whole value to
 * choose between the plain path and the careful one. convert then walks the value recursively
 * through array, object, carefulObject and date, and all of them share its count, ancestor set and
 * cut-off flags. Values too deep, too many or inside themselves are cut off rather than failing
 * the conversion, and logCutOff reports that at the end.
 */
#include "platform/desktop/DesktopJSCValue.h"

#include <jsc/jsc.h>

#include <cmath>
#include <string>
#include <unordered_set>

#include "platform/SystemLog.h"

namespace pendra::desktop {

namespace {

// Up to this size a double holds every integer exactly; beyond it neighbouring integers start to
// share one double.
constexpr double kMaxSafeInteger = 9007199254740992.0;  // 2^53

// JavaScript has one number type, so whole numbers are told apart here: 3.0 becomes the integer 3,
// while 3.5, 1e300, NaN and the infinities stay doubles. The finite test comes first because
// converting the others to an integer is undefined.
Value numberValue(double number) {
    if (std::isfinite(number) && std::trunc(number) == number &&
        std::fabs(number) <= kMaxSafeInteger) {
        return Value(static_cast<std::int64_t>(number));
    }
    return Value(number);
}

// Goes through bytes with a length, not a C string, so text after an embedded NUL is kept.
std::string stringOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// Script helpers, made once per context. Text that UTF-8 cannot carry as it is (lone
// surrogates) and keys holding NUL, which the C interface would cut, are rare: one walk in
// the page's engine tells whether a value has any, and only then is it converted the careful
// way, string by string.
constexpr const char* kNeedsCareScript = R"((v) => {
  const seen = new Set(); let count = 0;
  const walk = (x, depth) => {
    if (typeof x === 'string') return !x.isWellFormed();
    if (typeof x !== 'object' || x === null || depth > 600 || ++count > 1100000) return false;
    if (seen.has(x) || ArrayBuffer.isView(x) || x instanceof ArrayBuffer) return false;
    seen.add(x);
    for (const k of Object.keys(x)) {
      if (k.includes('\0') || !k.isWellFormed()) return true;
      let m; try { m = x[k]; } catch (e) { continue; }
      if (walk(m, depth + 1)) return true;
    }
    return false;
  };
  return walk(v, 0);
})";
constexpr const char* kWellFormedScript = "(s) => s.toWellFormed()";
constexpr const char* kKeysScript = "(o) => Object.keys(o)";
constexpr const char* kMemberScript = "(o, k) => { try { return o[k]; } catch (e) { return undefined; } }";

// Returns a function that stays cached on the context under name. The caller borrows it and must
// not unref it. A script that fails to give a function is not cached, so the next call tries
// again, and its exception is cleared so that it does not linger in the context.
JSCValue* helper(JSCContext* context, const char* name, const char* script) {
    auto* fn = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), name));
    if (fn) return fn;
    fn = jsc_context_evaluate(context, script, -1);
    if (!fn || !jsc_value_is_function(fn)) {
        if (fn) g_object_unref(fn);
        jsc_context_clear_exception(context);
        return nullptr;
    }
    g_object_set_data_full(G_OBJECT(context), name, fn, g_object_unref);
    return fn;
}

// Converts one value and is then thrown away: the count and the flags are never reset, so reusing
// it would charge a second value for the first.
class Converter {
public:
    explicit Converter(JSCContext* context) : context_(context) {}

    // Decides, once for the whole value, whether it needs the careful conversion.
    void prepare(JSCValue* value) {
        if (!context_ || !value) return;
        JSCValue* check = helper(context_, "pendra-needs-care", kNeedsCareScript);
        if (!check) return;
        JSCValue* answer = jsc_value_function_call(check, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        // No answer, as when the check threw, counts as no special care needed.
        careful_ = answer && jsc_value_to_boolean(answer);
        if (answer) g_object_unref(answer);
        if (careful_) {
            wellFormed_ = helper(context_, "pendra-well-formed", kWellFormedScript);
            keys_ = helper(context_, "pendra-keys", kKeysScript);
            member_ = helper(context_, "pendra-member", kMemberScript);
            // The careful path needs all three helpers and uses them without null checks, so if
            // one is missing the plain path is taken instead.
            careful_ = wellFormed_ && keys_ && member_;
        }
    }

    Value convert(JSCValue* value, int depth) {
        // Holes and nulls count too: a sparse array may claim billions of them.
        if (++count_ > kMaxScriptValueCount) {
            tooMany_ = true;
            return Value();
        }
        if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return Value();
        if (jsc_value_is_boolean(value)) return Value(jsc_value_to_boolean(value) != FALSE);
        if (jsc_value_is_number(value)) return numberValue(jsc_value_to_double(value));
        if (jsc_value_is_string(value)) return Value(text(value));
        // What is left after the tests above and is no plain object, such as a symbol or a
        // function, has no counterpart and becomes null.
        if (!jsc_value_is_object(value) || jsc_value_is_function(value)) return Value();
        if (depth >= kMaxScriptValueDepth) {
            tooDeep_ = true;
            return Value();
        }
        // Binary data gives an empty dictionary. Without this test a typed array would be listed
        // element by element as if its indexes were member names.
        if (jsc_value_is_array_buffer(value) || jsc_value_is_typed_array(value)) {
            return Value(Dictionary());
        }
        const bool isArray = jsc_value_is_array(value);
        // A value inside itself: its wrapper is the same object while an ancestor holds it.
        if (!ancestors_.insert(value).second) {
            cyclic_ = true;
            return Value();
        }
        Value result = isArray ? array(value, depth) : object(value, depth);
        // Only values on the path from the root count as ancestors. In [a, a] the first a is
        // removed before the second is met, so both are converted in full; only an a inside a is
        // cut off.
        ancestors_.erase(value);
        return result;
    }

    // The flags gather over the whole conversion, so each kind of cut-off gives one line however
    // often it happened.
    void logCutOff() const {
        if (tooDeep_) {
            platform::systemLog().write("A script value nested deeper than " +
                                        std::to_string(kMaxScriptValueDepth) +
                                        " levels was cut off there; the deeper values are null.");
        }
        if (cyclic_) {
            platform::systemLog().write(
                "A script value that contains itself was cut off there; the inner copy is null.");
        }
        if (tooMany_) {
            platform::systemLog().write("A script value holding more than " +
                                        std::to_string(kMaxScriptValueCount) +
                                        " values was cut off; the values past that are null.");
        }
    }

private:
    Value array(JSCValue* value, int depth) {
        JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
        // Kept as a double, as JavaScript gives it; a missing length counts as 0 and gives an
        // empty array.
        const double length = lengthValue ? jsc_value_to_double(lengthValue) : 0;
        if (lengthValue) g_object_unref(lengthValue);
        Array items;
        for (guint index = 0; index < length; ++index) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, index);
            Value converted = convert(item, depth + 1);
            if (item) g_object_unref(item);
            // Ends the loop at the limit; otherwise a sparse array with a huge length would still
            // be walked to its end. The flag stays set, so the loops of the enclosing values stop
            // as well.
            if (tooMany_) break;
            items.push_back(std::move(converted));
        }
        return Value(std::move(items));
    }

    Value date(JSCValue* value) {
        JSCValue* time = jsc_value_object_invoke_method(value, "getTime", G_TYPE_NONE);
        const double milliseconds = time ? jsc_value_to_double(time) : NAN;
        if (time) g_object_unref(time);
        // An invalid date has NaN as its time and becomes null.
        if (!std::isfinite(milliseconds)) return Value();
        // JavaScript counts milliseconds and Date takes seconds, so 1500 becomes 1.5.
        return Value(Date{milliseconds / 1000.0});
    }

    // A string as UTF-8; lone surrogates become U+FFFD instead of ending the text.
    std::string text(JSCValue* value) {
        if (!careful_) return stringOf(value);
        JSCValue* repaired = jsc_value_function_call(wellFormed_, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        // Falls back to the unrepaired string when the script call gives nothing.
        std::string result = repaired ? stringOf(repaired) : stringOf(value);
        if (repaired) g_object_unref(repaired);
        return result;
    }

    // Members read by key values, so keys holding NUL or lone surrogates stay whole.
    Value carefulObject(JSCValue* value, int depth) {
        Dictionary members;
        // Lists the keys as script values instead of C strings, which would end at the first NUL.
        JSCValue* keys = jsc_value_function_call(keys_, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        JSCValue* lengthValue = keys && jsc_value_is_array(keys)
                                    ? jsc_value_object_get_property(keys, "length")
                                    : nullptr;
        const double length = lengthValue ? jsc_value_to_double(lengthValue) : 0;
        if (lengthValue) g_object_unref(lengthValue);
        for (guint index = 0; index < length; ++index) {
            JSCValue* key = jsc_value_object_get_property_at_index(keys, index);
            if (!key) continue;
            // The helper catches what a getter throws and returns undefined, so such a member is
            // kept with a null value.
            JSCValue* member = jsc_value_function_call(member_, JSC_TYPE_VALUE, value,
                                                       JSC_TYPE_VALUE, key, G_TYPE_NONE);
            Value converted = convert(member, depth + 1);
            if (member) g_object_unref(member);
            std::string name = text(key);
            g_object_unref(key);
            if (tooMany_) break;
            members.set(std::move(name), std::move(converted));
        }
        if (keys) g_object_unref(keys);
        return Value(std::move(members));
    }

    Value object(JSCValue* value, int depth) {
        Dictionary members;
        gchar** names = jsc_value_object_enumerate_properties(value);
        // Dates have no enumerable members; the costly class test runs only for such objects.
        if ((!names || !*names) && jsc_value_object_is_instance_of(value, "Date")) {
            // The empty list may still be allocated, so it is freed on this path too, as on the
            // careful one below; g_strfreev accepts null.
            g_strfreev(names);
            return date(value);
        }
        if (careful_) {
            g_strfreev(names);
            return carefulObject(value, depth);
        }
        for (gchar** name = names; name && *name; ++name) {
            JSCValue* member = jsc_value_object_get_property(value, *name);
            Value converted = convert(member, depth + 1);
            if (member) g_object_unref(member);
            // Leaves the loop rather than the function, so the name list is still freed and the
            // members read so far are returned.
            if (tooMany_) break;
            members.set(*name, std::move(converted));
        }
        g_strfreev(names);
        return Value(std::move(members));
    }

    JSCContext* context_ = nullptr;
    bool careful_ = false;
    JSCValue* wellFormed_ = nullptr;
    JSCValue* keys_ = nullptr;
    JSCValue* member_ = nullptr;
    // Holds bare pointers without references. Each stays valid because the caller keeps its value
    // until convert returns, and convert removes the entry before that.
    std::unordered_set<JSCValue*> ancestors_;
    std::size_t count_ = 0;
    bool cyclic_ = false;
    bool tooDeep_ = false;
    bool tooMany_ = false;
};

}  // namespace

Value valueFromJSCValue(JSCValue* value) {
    // A null value gives a converter without a context; prepare then does nothing and convert
    // returns a null Value.
    Converter converter(value ? jsc_value_get_context(value) : nullptr);
    converter.prepare(value);
    Value result = converter.convert(value, 0);
    // A getter or proxy that threw leaves its exception behind; it must not leak into the
    // next use of the context.
    if (value) jsc_context_clear_exception(jsc_value_get_context(value));
    converter.logCutOff();
    return result;
}

}  // namespace pendra::desktop
