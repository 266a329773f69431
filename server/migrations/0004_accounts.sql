-- Security policies, attendance, trusted devices, e-mailed codes and one-time action tokens,
-- and the referral records of the affiliate programme.

-- One row per business. The trusted-device settings decide whether "trust this device" is
-- offered and for how many days.
CREATE TABLE security_policies (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL UNIQUE REFERENCES businesses (id) ON DELETE CASCADE,
  require_2fa boolean NOT NULL DEFAULT false,
  session_timeout_minutes integer DEFAULT 30,
  idle_logout_enabled boolean NOT NULL DEFAULT false,
  trusted_devices_enabled boolean NOT NULL DEFAULT true,
  trusted_device_days integer NOT NULL DEFAULT 30,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

-- A staff member's shifts; user_id is the member's sign-in user, so members can close their
-- own rows.
CREATE TABLE attendance_logs (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  store_id uuid REFERENCES stores (id) ON DELETE SET NULL,
  staff_id uuid REFERENCES staff_accounts (id) ON DELETE CASCADE,
  user_id uuid,
  date text,
  check_in timestamptz NOT NULL DEFAULT (now()),
  check_out timestamptz,
  notes text,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX attendance_logs_business ON attendance_logs (business_id);
CREATE INDEX attendance_logs_staff_open ON attendance_logs (staff_id, check_out);

-- Server-only tables from here on.

-- A browser that passed the second factor and asked to be trusted. Only a hash of its token
-- is kept; a session that presented a live token is marked with the device.
CREATE TABLE auth_trusted_devices (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  token_hash text NOT NULL UNIQUE,
  user_agent text,
  expires_at bigint NOT NULL,
  last_used_at timestamptz,
  revoked_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX auth_trusted_devices_user ON auth_trusted_devices (user_id);

ALTER TABLE auth_sessions ADD COLUMN trusted_device_id uuid;

-- Six-digit codes mailed for sign-up and password reset. Times are seconds since 1970;
-- a code dies after its expiry, its attempts or its use.
CREATE TABLE auth_email_codes (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  email text NOT NULL,
  user_id uuid,
  purpose text NOT NULL,
  code_hash text NOT NULL,
  created_s bigint NOT NULL,
  expires_s bigint NOT NULL,
  attempts integer NOT NULL DEFAULT 0,
  verified_s bigint,
  consumed_s bigint
);
CREATE INDEX auth_email_codes_email ON auth_email_codes (email, purpose, created_s);

-- One-time tokens that prove a step was passed: a verified reset code ("password_reset") or
-- a staff member's set-up link ("staff_setup"). Each purpose is accepted only where it belongs.
CREATE TABLE auth_action_tokens (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  purpose text NOT NULL,
  token_hash text NOT NULL UNIQUE,
  expires_s bigint NOT NULL,
  used_s bigint,
  created_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE affiliates (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  name text,
  email text,
  referral_code text NOT NULL UNIQUE,
  status text NOT NULL DEFAULT 'active',
  commission_rate numeric,
  created_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE affiliate_clicks (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  affiliate_id uuid NOT NULL REFERENCES affiliates (id) ON DELETE CASCADE,
  campaign_slug text,
  user_agent text,
  landing_page text,
  created_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE affiliate_referrals (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  affiliate_id uuid NOT NULL REFERENCES affiliates (id) ON DELETE CASCADE,
  referral_code text NOT NULL,
  referred_email text,
  business_id uuid UNIQUE REFERENCES businesses (id) ON DELETE SET NULL,
  status text NOT NULL DEFAULT 'signed_up',
  signed_up_at timestamptz NOT NULL DEFAULT (now()),
  mrr numeric,
  created_at timestamptz NOT NULL DEFAULT (now())
);
