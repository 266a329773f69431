// The staff member's own profile: read and saved through the staff profile procedures.
import { useEffect, useState, type FormEvent } from "react";
import { useStaffAuth } from "../../auth";
import { supabase } from "../../data";
import { toast } from "../../ui/toast";
import { FormMessage } from "../auth/AuthLayout";

const FIELDS = [
  ["staff_name", "Name"],
  ["email", "Email"],
  ["mobile_number", "Mobile number"],
  ["department", "Department"],
  ["designation", "Designation"],
  ["registration_number", "Registration number"],
  ["address", "Address"],
] as const;
type Field = (typeof FIELDS)[number][0];
type Form = Record<Field, string>;

const EMPTY: Form = { staff_name: "", email: "", mobile_number: "", department: "", designation: "", registration_number: "", address: "" };

function toForm(data: unknown): Form {
  const row = (Array.isArray(data) ? data[0] : data) as Record<string, unknown> | null;
  const form = { ...EMPTY };
  if (row && typeof row === "object") for (const [key] of FIELDS) form[key] = typeof row[key] === "string" ? (row[key] as string) : "";
  return form;
}

export default function MyProfilePage() {
  const { staff_code, patchStaffUser } = useStaffAuth();
  const [form, setForm] = useState<Form>(EMPTY);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    void (async () => {
      try {
        const { data, error: failure } = await supabase.rpc("get_my_staff_profile");
        if (failure) throw failure;
        if (alive) setForm(toForm(data));
      } catch (e) {
        console.error("[MyProfile] get_my_staff_profile failed:", e);
        if (alive) setError("Could not load your profile.");
      } finally {
        if (alive) setLoading(false);
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const name = form.staff_name.trim();
    if (!name) {
      setError("Name is required.");
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const blank = (v: string) => v.trim() || null;
      const { error: failure } = await supabase.rpc("update_my_staff_profile", {
        p_staff_name: name,
        p_email: blank(form.email),
        p_mobile_number: blank(form.mobile_number),
        p_department: blank(form.department),
        p_designation: blank(form.designation),
        p_registration_number: blank(form.registration_number),
        p_address: blank(form.address),
      });
      if (failure) throw failure;
      patchStaffUser({ staff_name: name });
      toast({ title: "Profile updated.", variant: "success" });
    } catch (e) {
      const message = e instanceof Error ? e.message : String((e as { message?: unknown })?.message ?? "Could not save your profile.");
      setError(message);
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="card staff-form" aria-labelledby="my-profile-title">
      <h1 id="my-profile-title" style={{ marginTop: 0 }}>
        My Profile
      </h1>
      {staff_code && <p className="muted">Staff code: {staff_code}</p>}
      {loading ? (
        <p className="muted" role="status">
          Loading...
        </p>
      ) : (
        <form onSubmit={(e) => void save(e)}>
          {FIELDS.map(([key, label]) => (
            <label key={key}>
              {label}
              {key === "address" ? (
                <textarea value={form[key]} onChange={(e) => setForm((f) => ({ ...f, [key]: e.target.value }))} rows={3} />
              ) : (
                <input
                  type={key === "email" ? "email" : "text"}
                  value={form[key]}
                  onChange={(e) => setForm((f) => ({ ...f, [key]: e.target.value }))}
                />
              )}
            </label>
          ))}
          <FormMessage error={error} />
          <button className="btn btn-primary" type="submit" disabled={saving}>
            {saving ? "Saving..." : "Save"}
          </button>
        </form>
      )}
    </section>
  );
}
