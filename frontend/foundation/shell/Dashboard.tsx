// The signed-in shell: the layout around either the given page or the shell's inner routes.
import type { ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { StoreSelector } from "../business";
import { useEffectiveUser } from "../routes/effectiveUser";
import { ShellRoutes } from "../routes/AppRoutes";
import { DashboardLayout } from "./DashboardLayout";

export default function Dashboard({ children }: { children?: ReactNode }) {
  const { profile } = useEffectiveUser();
  if (!profile?.business_id) return <Navigate to="/onboarding" replace />;
  return <DashboardLayout storeSelector={<StoreSelector />}>{children ?? <ShellRoutes />}</DashboardLayout>;
}
