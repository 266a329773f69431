-- Businesses, their stores, people and platform reference tables.
CREATE TABLE business_categories (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  name text NOT NULL,
  slug text UNIQUE,
  description text,
  sort_order integer NOT NULL DEFAULT 0,
  is_active boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE feature_flags (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  key text NOT NULL UNIQUE,
  is_enabled boolean NOT NULL DEFAULT true,
  description text,
  updated_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE businesses (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  name text NOT NULL,
  email text,
  phone text,
  address text,
  tax_id text,
  logo_url text,
  currency text DEFAULT 'USD',
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  category text,
  sub_category text,
  setup_completed boolean NOT NULL DEFAULT false,
  ca_email text,
  created_by uuid,
  timezone text DEFAULT 'UTC',
  industry text,
  theme_color text,
  website text,
  social_links jsonb,
  features_enabled jsonb,
  tax_mode text,
  city text,
  state text,
  country text,
  postal_code text,
  business_registration_number text,
  category_type text,
  is_category_custom boolean DEFAULT false,
  is_industry_custom boolean DEFAULT false,
  custom_category_type text,
  custom_industry text,
  business_category_id uuid REFERENCES business_categories (id),
  phone_country_code text,
  company_address text,
  company_city text,
  company_state text,
  company_postal_code text,
  company_registration_number text,
  business_type text,
  default_tax_rate numeric,
  tax_system text,
  tax_inclusive boolean DEFAULT false,
  whatsapp_template text,
  whatsapp_phone text,
  business_state text,
  is_interstate_enabled boolean DEFAULT false,
  is_active boolean NOT NULL DEFAULT true,
  invoice_sequence_start integer,
  settings jsonb NOT NULL DEFAULT '{}',
  pos_layout_mode text,
  gs1_company_prefix text
);
CREATE INDEX businesses_created_by ON businesses (created_by);

CREATE TABLE user_profiles (
  id uuid PRIMARY KEY,
  business_id uuid REFERENCES businesses (id) ON DELETE SET NULL,
  full_name text,
  role text NOT NULL DEFAULT 'owner',
  email text,
  phone text,
  is_active boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  avatar_url text,
  mfa_enabled boolean NOT NULL DEFAULT false,
  phone_country_code text
);
CREATE INDEX user_profiles_business ON user_profiles (business_id);

CREATE TABLE stores (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  name text NOT NULL,
  code text,
  store_type text NOT NULL DEFAULT 'retail'
    CHECK (store_type IN ('retail', 'warehouse', 'outlet', 'online')),
  is_active boolean NOT NULL DEFAULT true,
  is_sellable boolean NOT NULL DEFAULT true,
  created_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX stores_business ON stores (business_id);

CREATE TABLE staff_accounts (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  store_id uuid REFERENCES stores (id) ON DELETE SET NULL,
  user_id uuid,
  staff_code text NOT NULL,
  staff_name text NOT NULL,
  email text,
  mobile_number text,
  department text,
  designation text,
  role text NOT NULL DEFAULT 'cashier',
  modules jsonb,
  password_changed boolean NOT NULL DEFAULT false,
  is_active boolean NOT NULL DEFAULT true,
  last_login timestamptz,
  last_logout timestamptz,
  created_at timestamptz NOT NULL DEFAULT (now()),
  updated_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (business_id, staff_code)
);
CREATE INDEX staff_accounts_business ON staff_accounts (business_id);
CREATE INDEX staff_accounts_user ON staff_accounts (user_id);

-- Accountants (staff role "ca") mapped to client businesses.
CREATE TABLE ca_client_mappings (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  ca_staff_id uuid NOT NULL REFERENCES staff_accounts (id) ON DELETE CASCADE,
  modules jsonb,
  created_at timestamptz NOT NULL DEFAULT (now()),
  UNIQUE (business_id, ca_staff_id)
);

CREATE TABLE bug_reports (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  fingerprint text NOT NULL UNIQUE CHECK (length(fingerprint) <= 64),
  error_message text CHECK (length(error_message) <= 2000),
  error_stack text CHECK (length(error_stack) <= 5000),
  error_type text CHECK (length(error_type) <= 100),
  component_stack text CHECK (length(component_stack) <= 3000),
  page_url text CHECK (length(page_url) <= 2000),
  page_path text CHECK (length(page_path) <= 1000),
  user_agent text CHECK (length(user_agent) <= 300),
  session_id text CHECK (length(session_id) <= 200),
  user_id uuid,
  business_id uuid,
  occurrence_count integer NOT NULL DEFAULT 1,
  status text NOT NULL DEFAULT 'open',
  first_seen_at timestamptz NOT NULL DEFAULT (now()),
  last_seen_at timestamptz NOT NULL DEFAULT (now())
);

CREATE TABLE audit_logs (
  id uuid PRIMARY KEY DEFAULT (gen_random_uuid()),
  business_id uuid NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
  user_id uuid,
  action text NOT NULL,
  resource text,
  resource_id text,
  details jsonb,
  ip_address text,
  created_at timestamptz NOT NULL DEFAULT (now())
);
CREATE INDEX audit_logs_business_created ON audit_logs (business_id, created_at);
