// The staff member's preferences on this device: the light or dark theme.
import { useTheme } from "../../root/theme";

export default function PreferencesPage() {
  const { dark, setTheme } = useTheme();
  return (
    <section className="card staff-form" aria-labelledby="preferences-title">
      <h1 id="preferences-title" style={{ marginTop: 0 }}>
        Preferences
      </h1>
      <fieldset>
        <legend>Theme</legend>
        <label>
          <input type="radio" name="theme" checked={!dark} onChange={() => setTheme(false)} /> Light
        </label>
        <label>
          <input type="radio" name="theme" checked={dark} onChange={() => setTheme(true)} /> Dark
        </label>
      </fieldset>
    </section>
  );
}
