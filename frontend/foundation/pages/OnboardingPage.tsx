// Shown in place of any signed-in page until the owner's business set-up is completed.
import { useAuthState } from "../auth";
import "./pages.css";

export default function OnboardingPage() {
  const { business, signOut } = useAuthState();
  return (
    <div className="center-screen">
      <section className="card auth-card" aria-labelledby="onboarding-title">
        <h1 id="onboarding-title">Set up your business</h1>
        <p className="muted">
          {business?.name ? `${business.name} is not set up yet.` : "Your business is not set up yet."} Business set-up is not
          available in this version yet; an administrator can complete it for you.
        </p>
        <button className="btn" onClick={() => void signOut()}>
          Sign out
        </button>
      </section>
    </div>
  );
}
