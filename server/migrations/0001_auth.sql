-- Accounts, sessions, rotating refresh tokens and the e-mail outbox.
-- Server-only: no table here is ever served through /rest/v1.
CREATE TABLE auth_users (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  email text NOT NULL UNIQUE,
  encrypted_password text NOT NULL,
  email_confirmed_at timestamptz,
  confirmation_code_hash text,
  confirmation_sent_at timestamptz,
  user_metadata jsonb NOT NULL DEFAULT '{}',
  last_sign_in_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE auth_sessions (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT (now()),
  refreshed_at timestamptz
);
CREATE INDEX auth_sessions_user ON auth_sessions (user_id);

-- Only a hash of each refresh token is kept; a used token stays as revoked so that its
-- reuse can be recognised.
CREATE TABLE auth_refresh_tokens (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  token_hash text NOT NULL UNIQUE,
  session_id uuid NOT NULL REFERENCES auth_sessions (id) ON DELETE CASCADE,
  user_id uuid NOT NULL,
  revoked boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT (now())
);

-- There is no mail service: messages wait here for whoever delivers them.
CREATE TABLE auth_email_outbox (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  email text NOT NULL,
  kind text NOT NULL,
  code text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX auth_email_outbox_email ON auth_email_outbox (email);
