-- Second factors, the buckets and objects of file storage, and delivery of the outbox.
-- Server-only tables.

-- Set once the SMTP relay has taken the message; without a relay it stays empty.
ALTER TABLE auth_email_outbox ADD COLUMN sent_at timestamptz;

-- What a session has proven: "aal1" after a password or code, "aal2" once a factor is verified.
ALTER TABLE auth_sessions ADD COLUMN aal text NOT NULL DEFAULT 'aal1';
ALTER TABLE auth_sessions ADD COLUMN amr jsonb NOT NULL DEFAULT '[]';

-- The secret is sealed with a key derived from the data directory's signing secret, so the
-- database alone does not reveal it. last_step is the newest time step accepted: a code is
-- good once.
CREATE TABLE auth_mfa_factors (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  user_id uuid NOT NULL REFERENCES auth_users (id) ON DELETE CASCADE,
  friendly_name text,
  factor_type text NOT NULL DEFAULT 'totp',
  status text NOT NULL DEFAULT 'unverified',
  secret_sealed text NOT NULL,
  last_step bigint NOT NULL DEFAULT 0,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX auth_mfa_factors_user ON auth_mfa_factors (user_id);

CREATE TABLE auth_mfa_challenges (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  factor_id uuid NOT NULL REFERENCES auth_mfa_factors (id) ON DELETE CASCADE,
  session_id uuid NOT NULL,
  expires_at bigint NOT NULL,
  used boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT (now())
);

-- business_scoped: the first part of every key is a business id, and only that business's
-- members (or the service) write there. service_writes: only the service key writes.
CREATE TABLE storage_buckets (
  id text PRIMARY KEY,
  public boolean NOT NULL DEFAULT false,
  business_scoped boolean NOT NULL DEFAULT false,
  service_writes boolean NOT NULL DEFAULT false,
  file_size_limit bigint,
  allowed_mime_types jsonb,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now())
);

-- The bytes live in <data dir>/storage/<file_id>; file_id is made by the server, never taken
-- from a request.
CREATE TABLE storage_objects (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  bucket_id text NOT NULL REFERENCES storage_buckets (id) ON DELETE CASCADE,
  name text NOT NULL,
  file_id text NOT NULL,
  owner uuid,
  content_type text NOT NULL,
  cache_control text,
  size bigint NOT NULL,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (bucket_id, name)
);

INSERT INTO storage_buckets (id, public, business_scoped, service_writes, file_size_limit)
  VALUES ('desktop-releases', TRUE, FALSE, TRUE, NULL);
INSERT INTO storage_buckets (id, public, business_scoped, service_writes, file_size_limit)
  VALUES ('business-assets', TRUE, TRUE, FALSE, 5242880);
